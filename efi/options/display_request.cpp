#include "efi/options/display_request.h"

#include "efi/options/char_class.h"
#include "efi/options/numbers.h"
#include "efi/options/words.h"
#include "efi/uefi/graphics.h"

display_request_record display_request{};

namespace {

// Moves past a decimal number if the text begins with one, and stores its low bits.
template <typename T>
bool take_decimal(const char*& text, T* number) {
  if (!is_digit(*text)) {
    return false;
  }
  *number = static_cast<T>(parse_unsigned64(text, &text, 10));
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
  display_request_record request{.request_kind = display_by_resolution,
                                 .mode_or_width = 0,
                                 .req_height = 0,
                                 .pixel_order = any_pixel_order,
                                 .req_depth = any_depth};
  if (!take_decimal(text, &request.mode_or_width) || !take_prefix(text, "x") ||
      !take_decimal(text, &request.req_height)) {
    return;
  }
  if (take_prefix(text, "-rgb")) {
    request.pixel_order = PixelRedGreenBlueReserved8BitPerColor;
  } else if (take_prefix(text, "-bgr")) {
    request.pixel_order = PixelBlueGreenRedReserved8BitPerColor;
  } else if (take_prefix(text, "-") && !take_decimal(text, &request.req_depth)) {
    return;
  }
  if (is_item_end(*text)) {
    display_request = request;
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
