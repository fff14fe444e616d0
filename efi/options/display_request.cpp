#include "efi/options/display_request.h"

#include "efi/options/char_class.h"
#include "efi/options/numbers.h"
#include "efi/options/words.h"
#include "efi/uefi/graphics.h"

display_request_record display_request{};

namespace {

// Moves past a decimal number if the text begins with one, and stores its low 32 bits.
bool take_decimal(const char*& text, uint32_t* number) {
  if (!is_digit(*text)) {
    return false;
  }
  *number = static_cast<uint32_t>(parse_unsigned64(text, &text, 10));
  return true;
}

void parse_mode_number(const char* text) {
  const uint64_t mode = parse_unsigned64(text, &text, 0);
  if (is_item_end(*text)) {
    display_request.request_kind = display_by_mode;
    display_request.mode_or_width = static_cast<uint32_t>(mode);
  }
}

void parse_resolution(const char* text) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (!take_decimal(text, &width) || !take_prefix(text, "x") || !take_decimal(text, &height)) {
    return;
  }
  int32_t order = any_pixel_order;
  uint32_t depth = any_depth;
  if (take_prefix(text, "-rgb")) {
    order = PixelRedGreenBlueReserved8BitPerColor;
  } else if (take_prefix(text, "-bgr")) {
    order = PixelBlueGreenRedReserved8BitPerColor;
  } else if (take_prefix(text, "-") && !take_decimal(text, &depth)) {
    return;
  }
  if (is_item_end(*text)) {
    display_request = {display_by_resolution, width, height, order, static_cast<uint8_t>(depth)};
  }
}

}  // namespace

void parse_efifb_request(const char* text) {
  for (; *text != '\0'; text = next_item(text)) {
    if (take_prefix(text, "mode=")) {
      parse_mode_number(text);
    } else if (item_equals(text, "auto")) {
      display_request.request_kind = display_auto;
    } else if (item_equals(text, "list")) {
      display_request.request_kind = display_list;
    } else {
      parse_resolution(text);
    }
  }
}
