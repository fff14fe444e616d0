#include "efi/console/format.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "efi/console/digits.h"
#include "efi/console/unicode.h"

namespace {

// Counts every byte, and stores those that fit.
class Output {
 public:
  Output(char* buffer, uint32_t size) : buffer_(buffer), size_(size) {}

  void put(char byte) {
    if (pos_ < size_) {
      buffer_[pos_] = byte;
    }
    ++pos_;
  }

  void put(std::string_view text) {
    for (const char byte : text) {
      put(byte);
    }
  }

  void repeat(char byte, uint32_t count) {
    for (; count > 0; --count) {
      put(byte);
    }
  }

  // A sequence that does not fit whole, with the final NUL behind it, ends the text instead.
  void put_as_utf8(char32_t character) {
    const uint32_t length = utf8_length(character);
    if (length == 1) {
      put(static_cast<char>(character));
    } else if (pos_ + length >= size_) {
      put('\0');
      pos_ += length - 1;
    } else {
      const uint32_t leading_ones = 0xFF00 >> length;
      uint32_t shift = (length - 1) * continuation_bits;
      put(static_cast<char>(leading_ones | character >> shift));
      while (shift > 0) {
        shift -= continuation_bits;
        put(static_cast<char>(continuation_mark | (character >> shift & continuation_value)));
      }
    }
  }

  int32_t finish() {
    if (size_ != 0) {
      buffer_[std::min(pos_, size_ - 1)] = '\0';
    }
    return static_cast<int32_t>(pos_);
  }

 private:
  char* buffer_;
  uint32_t size_;
  uint32_t pos_ = 0;
};

enum class length_modifier { none, hh, h, l, ll };

struct directive {
  bool left_justify = false;
  bool zero_pad = false;
  bool plus_sign = false;
  bool space_sign = false;
  bool alternate = false;
  uint32_t width = 0;
  int32_t precision = -1;  // negative for none
  length_modifier length = length_modifier::none;
  char conversion = '\0';

  [[nodiscard]] bool has_precision() const { return precision >= 0; }
  [[nodiscard]] uint32_t precision_or(uint32_t fallback) const {
    return has_precision() ? precision : fallback;
  }
};

bool take_if(const char*& cursor, char wanted) {
  const bool found = *cursor == wanted;
  cursor += found ? 1 : 0;
  return found;
}

bool set_flag(directive& d, char flag) {
  // clang-format off
  switch (flag) {
    case '-': return d.left_justify = true;
    case '0': return d.zero_pad = true;
    case '+': return d.plus_sign = true;
    case ' ': return d.space_sign = true;
    case '#': return d.alternate = true;
    default:  return false;
  }
  // clang-format on
}

int32_t read_count_field(const char*& cursor, va_list& arguments) {
  if (take_if(cursor, '*')) {
    return va_arg(arguments, int32_t);
  }
  uint32_t count = 0;
  while (*cursor >= '0' && *cursor <= '9') {
    count = count * 10 + (*cursor++ - '0');
  }
  return static_cast<int32_t>(count);
}

// Leaves the cursor on the conversion character.
directive parse_directive(const char*& cursor, va_list& arguments) {
  directive d;
  while (set_flag(d, *cursor)) {
    ++cursor;
  }
  const int32_t width = read_count_field(cursor, arguments);
  d.width = width < 0 ? -static_cast<uint32_t>(width) : width;
  d.left_justify = d.left_justify || width < 0;
  if (take_if(cursor, '.')) {
    d.precision = read_count_field(cursor, arguments);
  }
  d.zero_pad = d.zero_pad && !d.left_justify && !d.has_precision();

  if (take_if(cursor, 'h')) {
    d.length = take_if(cursor, 'h') ? length_modifier::hh : length_modifier::h;
  } else if (take_if(cursor, 'l')) {
    d.length = take_if(cursor, 'l') ? length_modifier::ll : length_modifier::l;
  }
  d.conversion = *cursor;
  return d;
}

// Pads what `put_content` writes, which is `length` bytes, to the directive's width.
template <typename Content>
void put_field(Output& out, const directive& d, uint32_t length, Content put_content) {
  const uint32_t padding = d.width > length ? d.width - length : 0;
  out.repeat(' ', d.left_justify ? 0 : padding);
  put_content();
  out.repeat(' ', d.left_justify ? padding : 0);
}

void put_bytes(Output& out, const directive& d, std::string_view bytes) {
  put_field(out, d, static_cast<uint32_t>(bytes.size()), [&] { out.put(bytes); });
}

// The text need not be terminated if it fills `limit`: no unit is read once that is reached.
uint32_t utf8_length_within(const char16_t* text, uint32_t limit) {
  uint32_t length = 0;
  while (length < limit && *text != 0) {
    if (is_high_surrogate(*text) && limit - length < max_utf8_length) {
      break;
    }
    const uint32_t next = utf8_length(take_utf16_character(text));
    if (next > limit - length) {
      break;
    }
    length += next;
  }
  return length;
}

void put_utf16(Output& out, const directive& d, const char16_t* text, uint32_t limit) {
  const uint32_t length = utf8_length_within(text, limit);
  put_field(out, d, length, [&] {
    for (uint32_t written = 0; written < length;) {
      const char32_t character = take_utf16_character(text);
      out.put_as_utf8(character);
      written += utf8_length(character);
    }
  });
}

void put_character(Output& out, const directive& d, uint32_t value) {
  if (d.length == length_modifier::l) {
    const char16_t text[] = {static_cast<char16_t>(value), 0};
    put_utf16(out, d, text, INT32_MAX);
  } else {
    const auto byte = static_cast<char>(value);
    put_bytes(out, d, {&byte, 1});
  }
}

void put_string(Output& out, const directive& d, const void* text) {
  const uint32_t limit = d.precision_or(INT32_MAX);
  if (text == nullptr) {
    constexpr std::string_view null = "(null)";
    put_bytes(out, d, {null.data(), limit >= null.size() ? null.size() : 0});
  } else if (d.length == length_modifier::l) {
    put_utf16(out, d, static_cast<const char16_t*>(text), limit);
  } else {
    const auto* bytes = static_cast<const char*>(text);
    put_bytes(out, d, {bytes, strnlen(bytes, limit)});
  }
}

// Returns the argument widened to 64 bits.
uint64_t take_integer(length_modifier length, bool is_signed, va_list& arguments) {
  if (length == length_modifier::ll) {
    return va_arg(arguments, uint64_t);
  }
  const auto word = va_arg(arguments, uint32_t);
  const int unused_bits = length == length_modifier::hh ? 24 : length == length_modifier::h ? 16 : 0;
  const uint32_t at_top = word << unused_bits;
  return is_signed ? int64_t{static_cast<int32_t>(at_top) >> unused_bits} : at_top >> unused_bits;
}

char* emit_digits(char* end, uint64_t magnitude, char conversion) {
  switch (conversion) {
    case 'o':
      return emit_octal(end, magnitude);
    case 'x':
    case 'X':
    case 'p':
      return emit_hexadecimal(end, magnitude, conversion == 'X');
    default:
      return emit_decimal(end, magnitude);
  }
}

// `lead` is the sign, if any. A hexadecimal number has none, and its prefix takes that place.
void put_number(Output& out, const directive& d, uint64_t magnitude, std::string_view lead = {}) {
  char buffer[max_digits];
  const std::string_view digits(emit_digits(std::end(buffer), magnitude, d.conversion),
                                std::end(buffer));
  const auto significant = static_cast<uint32_t>(digits.size());

  uint32_t places = std::max(significant, d.precision_or(d.conversion == 'p' ? 8 : 1));
  if (d.alternate && d.conversion == 'o' && places == significant) {
    ++places;
  }
  if (d.alternate && places > 0 && strchr("xXp", d.conversion) != nullptr) {
    lead = d.conversion == 'X' ? "0X" : "0x";
  }
  const auto lead_size = static_cast<uint32_t>(lead.size());
  if (d.zero_pad && d.width > lead_size + places) {
    places = d.width - lead_size;
  }

  put_field(out, d, lead_size + places, [&] {
    out.put(lead);
    out.repeat('0', places - significant);
    out.put(digits);
  });
}

void put_signed_number(Output& out, const directive& d, uint64_t value) {
  if (static_cast<int64_t>(value) < 0) {
    put_number(out, d, -value, "-");
  } else {
    put_number(out, d, value, d.plus_sign ? "+" : d.space_sign ? " " : "");
  }
}

// Returns false for a conversion that does not exist.
bool put_conversion(Output& out, const directive& d, va_list& arguments) {
  switch (d.conversion) {
    case 'd':
    case 'i':
      put_signed_number(out, d, take_integer(d.length, true, arguments));
      return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      put_number(out, d, take_integer(d.length, false, arguments));
      return true;
    case 'p':
      put_number(out, d, va_arg(arguments, uint32_t));
      return true;
    case 'c':
      put_character(out, d, va_arg(arguments, uint32_t));
      return true;
    case 's':
      put_string(out, d, va_arg(arguments, const void*));
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t format_to_buffer(char* buffer, uint32_t size, const char* format, va_list arguments) {
  va_list remaining;  // a va_list parameter cannot be passed on by reference everywhere
  va_copy(remaining, arguments);
  Output out(buffer, size);
  for (; *format != '\0'; ++format) {
    if (!take_if(format, '%') || *format == '%') {
      out.put(*format);
    } else if (!put_conversion(out, parse_directive(format, remaining), remaining)) {
      break;
    }
  }
  va_end(remaining);
  return out.finish();
}

int32_t format_into(char* buffer, uint32_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = format_to_buffer(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}
