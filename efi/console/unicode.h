// What the two text conversions and the command line need to know of UTF-8 and UTF-16.
#pragma once

#include <cstdint>

constexpr char32_t first_high_surrogate = 0xD800;
constexpr char32_t first_low_surrogate = 0xDC00;
constexpr char32_t first_paired_code_point = 0x10000;
constexpr char32_t last_code_point = 0x10FFFF;
constexpr int surrogate_bits = 10;

// All bytes of a UTF-8 sequence but the first have this form.
constexpr uint8_t continuation_mark = 0x80;
constexpr uint8_t continuation_value = 0x3F;
constexpr int continuation_bits = 6;

constexpr uint32_t max_utf8_length = 4;

constexpr bool is_high_surrogate(char32_t unit) {
  return unit - first_high_surrogate < 1 << surrogate_bits;
}

constexpr bool is_low_surrogate(char32_t unit) {
  return unit - first_low_surrogate < 1 << surrogate_bits;
}

constexpr bool is_surrogate(char32_t unit) {
  return is_high_surrogate(unit) || is_low_surrogate(unit);
}

constexpr uint32_t utf8_length(char32_t code_point) {
  if (code_point < 0x80) {
    return 1;
  }
  if (code_point < 0x800) {
    return 2;
  }
  return code_point < first_paired_code_point ? 3 : 4;
}

// Reads one character and moves past it; a lone surrogate gives U+FFFD. After a high surrogate the
// next unit must be readable.
constexpr char32_t take_utf16_character(const char16_t*& text) {
  const char32_t unit = *text++;  // NOLINT(clang-analyzer-core.uninitialized.Assign)
  if (is_high_surrogate(unit) && is_low_surrogate(*text)) {
    return first_paired_code_point + ((unit - first_high_surrogate) << surrogate_bits) +
           (*text++ - first_low_surrogate);
  }
  return is_surrogate(unit) ? U'\uFFFD' : unit;
}
