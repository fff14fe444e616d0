#include "efi/options/numbers.h"

#include <cstring>

#include "efi/options/char_class.h"

namespace {

// For letters only; digits have the bit already.
char to_lower(char c) { return static_cast<char>(c | 0x20); }

uint32_t digit_value(char c) { return is_digit(c) ? c - '0' : to_lower(c) - 'a' + 10; }

bool has_hex_prefix(const char* text) { return text[0] == '0' && to_lower(text[1]) == 'x'; }

uint32_t detect_base(const char* text) {
  if (has_hex_prefix(text) && is_hex_digit(text[2])) {
    return 16;
  }
  return text[0] == '0' ? 8 : 10;
}

void report_end(const char** end, const char* position) {
  if (end != nullptr) {
    *end = position;
  }
}

}  // namespace

uint64_t parse_unsigned64(const char* text, const char** end, uint32_t base) {
  if (base == 0) {
    base = detect_base(text);
  }
  if (base == 16 && has_hex_prefix(text)) {
    text += 2;
  }
  uint64_t value = 0;
  for (; is_hex_digit(*text) && digit_value(*text) < base; ++text) {
    value = value * base + digit_value(*text);
  }
  report_end(end, text);
  return value;
}

int32_t parse_signed(const char* text, const char** end, uint32_t base) {
  const bool negative = *text == '-';
  const uint64_t magnitude = parse_unsigned64(negative ? text + 1 : text, end, base);
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

uint64_t parse_size_suffix(const char* text, const char** end) {
  static constexpr char suffixes[] = "kmgtpe";
  uint64_t value = parse_unsigned64(text, &text, 0);
  if (const char* suffix = strchr(suffixes, to_lower(*text)); suffix != nullptr) {
    value <<= 10 * (suffix - suffixes + 1);
    ++text;
  }
  report_end(end, text);
  return value;
}

int_item_kind read_int_item(const char** cursor, int32_t* value) {
  if (cursor == nullptr || *cursor == nullptr || **cursor == '\0') {
    return int_item_none;
  }
  const char* digits = **cursor == '-' ? *cursor + 1 : *cursor;
  const int32_t number = parse_signed(*cursor, cursor, 0);
  if (value != nullptr) {
    *value = number;
  }
  if (*cursor == digits) {
    return int_item_none;
  }
  if (**cursor == ',') {
    ++*cursor;
    return int_item_before_comma;
  }
  return **cursor == '-' ? int_item_range_start : int_item_last;
}

const char* read_int_list(const char* text, uint32_t capacity, int32_t* values) {
  const bool counting = capacity == 0;
  int64_t slot = 1;
  for (int_item_kind kind = int_item_none;
       kind != int_item_last && (counting || slot < capacity);) {
    int32_t* value = &values[counting ? 0 : slot];
    kind = read_int_item(&text, value);
    if (kind == int_item_none) {
      break;
    }
    if (kind != int_item_range_start) {
      ++slot;
      continue;
    }
    // The range's last number is left in the text, to be read as the next item.
    const int64_t first = *value;
    const int64_t count = parse_signed(++text, nullptr, 0) - first;
    if (count < 0) {
      break;
    }
    for (int64_t i = 0; i < count && slot + i < capacity; ++i) {
      values[slot + i] = static_cast<int32_t>(first + i);
    }
    slot += count;
  }
  values[0] = static_cast<int32_t>(slot - 1);
  return text;
}
