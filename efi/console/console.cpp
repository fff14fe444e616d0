#include "efi/console/console.h"

#include <bit>
#include <cstdarg>

#include "efi/console/format.h"
#include "efi/console/unicode.h"
#include "efi/firmware.h"
#include "efi/options/boot_options.h"

namespace {

constexpr int32_t no_level = -1;

// Reads one character and moves past it. A byte that starts no valid sequence stands for itself.
char32_t take_utf8_character(const char*& text) {
  const auto first = static_cast<uint8_t>(*text++);
  const uint32_t length = std::countl_one(first);
  if (length < 2 || length > max_utf8_length) {
    return first;
  }
  char32_t value = first & (0x7F >> length);
  for (uint32_t i = 0; i < length - 1; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if ((byte & ~continuation_value) != continuation_mark) {
      return first;
    }
    value = value << continuation_bits | (byte & continuation_value);
  }
  if (value > last_code_point || is_surrogate(value) || utf8_length(value) != length) {
    return first;
  }
  text += length - 1;
  return value;
}

int32_t take_level_marker(const char*& format) {
  if (format[0] != '\001') {
    return no_level;
  }
  const char mark = format[1];
  const bool has_level = mark >= '0' && mark <= '7';
  if (has_level || mark == 'c') {
    format += 2;
  }
  return has_level ? mark - '0' : no_level;
}

}  // namespace

EFI_STATUS console_write_utf16(const char16_t* text) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console = firmware_system_table->ConOut;
  return console->OutputString(console, text);
}

const char* console_write_utf8(const char* text) {
  constexpr uint32_t full_chunk = 126;
  char16_t chunk[130];
  uint32_t used = 0;

  while (*text != '\0') {
    char32_t character = take_utf8_character(text);
    if (character == '\n') {
      chunk[used++] = '\r';
    } else if (character >= first_paired_code_point) {
      const char32_t offset = character - first_paired_code_point;
      chunk[used++] = static_cast<char16_t>(first_high_surrogate + (offset >> surrogate_bits));
      character = first_low_surrogate + offset % (1 << surrogate_bits);
    }
    chunk[used++] = static_cast<char16_t>(character);

    if (used >= full_chunk || *text == '\0') {
      chunk[used] = 0;
      ignore(console_write_utf16(chunk));
      used = 0;
    }
  }
  return text;
}

int32_t log_message(const char* format, ...) {
  const int32_t level = take_level_marker(format);
  if (level >= boot_options.log_threshold) {
    return 0;
  }
  if (level != no_level) {
    console_write_utf8("EFI stub: ");
  }

  char message[256];
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = format_to_buffer(message, sizeof(message), format, arguments);
  va_end(arguments);

  console_write_utf8(message);
  if (static_cast<uint32_t>(length) >= sizeof(message)) {
    console_write_utf8("[Message truncated]\n");
    return -1;
  }
  return length;
}
