#include "efi/options/command_line.h"

#include "efi/console/console.h"
#include "efi/console/format.h"
#include "efi/console/unicode.h"
#include "efi/firmware.h"
#include "efi/options/char_class.h"

namespace {

// How many bytes of UTF-8 to keep of the units in [next, end).
uint32_t measure_command_line(const char16_t* next, const char16_t* end) {
  uint32_t length = 0;
  uint32_t cut_point = 0;
  bool in_quotes = false;

  while (next != end && *next != 0 && *next != '\n') {
    if (is_high_surrogate(*next) && next + 1 == end) {
      break;
    }
    const char32_t character = take_utf16_character(next);
    const uint32_t bytes = utf8_length(character);
    if (character == '"') {
      in_quotes = !in_quotes;
    } else if (!in_quotes && bytes == 1 && is_white_space(static_cast<char>(character))) {
      cut_point = length;
    }
    length += bytes;
    if (length > max_command_line_length) {
      log_error("Command line is too long: truncated to %d bytes\n", cut_point);
      return cut_point;
    }
  }
  return length;
}

}  // namespace

char* build_command_line(const EFI_LOADED_IMAGE_PROTOCOL& image, int32_t* size) {
  const char16_t* options = image.LoadOptions;
  const uint32_t units = options != nullptr ? image.LoadOptionsSize / sizeof(char16_t) : 0;
  const uint32_t length = measure_command_line(options, options + units);

  char* command_line = nullptr;
  if (failed(allocate_pool(EfiLoaderData, length + 1, &command_line))) {
    return nullptr;
  }
  format_into(command_line, length + 1, "%.*ls", length, options);
  *size = static_cast<int32_t>(length + 1);
  return command_line;
}
