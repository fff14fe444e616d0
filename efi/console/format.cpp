#include "efi/console/format.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

  void put(const char* bytes, uint32_t length) {
    for (; length > 0; --length) {
      put(*bytes++);
    }
  }

  void repeat(char byte, uint32_t count) {
    for (; count > 0; --count) {
      put(byte);
    }
  }

  // A sequence that does not fit whole, with the final NUL behind it, ends the text instead.
  // Returns its length either way.
  uint32_t put_as_utf8(char32_t character) {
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
    return length;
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

// Each flag's bit is its position in this text.
constexpr char flag_characters[] = "-0+ #";
enum : uint32_t {
  left_justify = 1 << 0,
  zero_pad = 1 << 1,
  plus_sign = 1 << 2,
  space_sign = 1 << 3,
  alternate_form = 1 << 4,
};

// Counts the letters: each 'h' is one step down and halves the 32 bits, each 'l' is one step up.
enum length_modifier : int32_t { length_hh = -2, length_h, length_none, length_l, length_ll };

struct directive {
  uint32_t flags;
  uint32_t width;
  int32_t precision;  // negative for none
  length_modifier length;
  char conversion;

  [[nodiscard]] bool has(uint32_t flag) const { return (flags & flag) != 0; }
  [[nodiscard]] uint32_t precision_or(uint32_t fallback) const {
    return precision >= 0 ? precision : fallback;
  }
};

// Like strchr, except that the NUL is never found.
const char* find_in(const char* set, char c) { return c != '\0' ? strchr(set, c) : nullptr; }

bool take_if(const char*& cursor, char wanted) {
  const bool found = *cursor == wanted;
  cursor += found ? 1 : 0;
  return found;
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

length_modifier read_length(const char*& cursor) {
  const char letter = *cursor;
  if (letter != 'h' && letter != 'l') {
    return length_none;
  }
  const int32_t letters = take_if(++cursor, letter) ? 2 : 1;
  return static_cast<length_modifier>(letter == 'l' ? letters : -letters);
}

// Leaves the cursor on the conversion character.
directive parse_directive(const char*& cursor, va_list& arguments) {
  uint32_t flags = 0;
  while (const char* flag = find_in(flag_characters, *cursor)) {
    flags |= 1 << (flag - flag_characters);
    ++cursor;
  }
  uint32_t width = read_count_field(cursor, arguments);
  if (static_cast<int32_t>(width) < 0) {
    width = -width;
    flags |= left_justify;
  }
  const int32_t precision = take_if(cursor, '.') ? read_count_field(cursor, arguments) : -1;
  if ((flags & left_justify) != 0 || precision >= 0) {
    flags &= ~zero_pad;
  }
  const length_modifier length = read_length(cursor);
  return {flags, width, precision, length, *cursor};
}

// Writes the spaces that go before `length` bytes of content, and returns how many go after.
uint32_t begin_field(Output& out, const directive& d, uint32_t length) {
  const uint32_t padding = d.width > length ? d.width - length : 0;
  if (d.has(left_justify)) {
    return padding;
  }
  out.repeat(' ', padding);
  return 0;
}

void put_bytes(Output& out, const directive& d, const char* bytes, uint32_t length) {
  const uint32_t padding = begin_field(out, d, length);
  out.put(bytes, length);
  out.repeat(' ', padding);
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
  uint32_t length = utf8_length_within(text, limit);
  const uint32_t padding = begin_field(out, d, length);
  while (length > 0) {
    length -= out.put_as_utf8(take_utf16_character(text));
  }
  out.repeat(' ', padding);
}

void put_character(Output& out, const directive& d, uint32_t value) {
  if (d.length == length_l) {
    const char16_t text[] = {static_cast<char16_t>(value), 0};
    put_utf16(out, d, text, max_utf8_length);
  } else {
    const auto byte = static_cast<char>(value);
    put_bytes(out, d, &byte, 1);
  }
}

void put_string(Output& out, const directive& d, const void* text) {
  const uint32_t limit = d.precision_or(INT32_MAX);
  if (text == nullptr) {
    constexpr uint32_t length = sizeof("(null)") - 1;
    put_bytes(out, d, "(null)", limit >= length ? length : 0);
  } else if (d.length == length_l) {
    put_utf16(out, d, static_cast<const char16_t*>(text), limit);
  } else {
    const auto* bytes = static_cast<const char*>(text);
    put_bytes(out, d, bytes, static_cast<uint32_t>(strnlen(bytes, limit)));
  }
}

// Returns the argument widened to 64 bits.
uint64_t take_integer(length_modifier length, bool is_signed, va_list& arguments) {
  if (length == length_ll) {
    return va_arg(arguments, uint64_t);
  }
  const int unused_bits = length < length_none ? 32 - (32 >> -length) : 0;
  const uint32_t at_top = va_arg(arguments, uint32_t) << unused_bits;
  return is_signed ? int64_t{static_cast<int32_t>(at_top) >> unused_bits} : at_top >> unused_bits;
}

// `lead` is the sign or the prefix; no number has both.
void put_digits(Output& out, const directive& d, const char* lead, uint32_t places,
                const char* digits, uint32_t count) {
  const auto lead_size = static_cast<uint32_t>(strlen(lead));
  if (d.has(zero_pad) && d.width > lead_size + places) {
    places = d.width - lead_size;
  }
  const uint32_t padding = begin_field(out, d, lead_size + places);
  out.put(lead, lead_size);
  out.repeat('0', places - count);
  out.put(digits, count);
  out.repeat(' ', padding);
}

void put_integer(Output& out, const directive& d, va_list& arguments) {
  const bool is_signed = d.conversion == 'd' || d.conversion == 'i';
  const bool is_pointer = d.conversion == 'p';
  uint64_t value = take_integer(is_pointer ? length_none : d.length, is_signed, arguments);

  const char* lead = "";
  if (is_signed && static_cast<int64_t>(value) < 0) {
    value = -value;
    lead = "-";
  } else if (is_signed && d.has(plus_sign | space_sign)) {
    lead = d.has(plus_sign) ? "+" : " ";
  }

  char buffer[max_digits];
  char* const end = std::end(buffer);
  const bool is_decimal = is_signed || d.conversion == 'u';
  const bool is_octal = d.conversion == 'o';
  const char* digits = is_decimal
                           ? emit_decimal(end, value)
                           : emit_bit_groups(end, value, is_octal ? 3 : 4, d.conversion == 'X');
  const auto count = static_cast<uint32_t>(end - digits);

  uint32_t places = std::max(count, d.precision_or(is_pointer ? 8 : 1));
  if (d.has(alternate_form) && is_octal) {
    places = std::max(places, count + 1);
  } else if (d.has(alternate_form) && !is_decimal && places > 0) {
    lead = d.conversion == 'X' ? "0X" : "0x";
  }
  put_digits(out, d, lead, places, digits, count);
}

// Returns false for a conversion that does not exist.
bool put_conversion(Output& out, const directive& d, va_list& arguments) {
  if (d.conversion == 'c') {
    put_character(out, d, va_arg(arguments, uint32_t));
  } else if (d.conversion == 's') {
    put_string(out, d, va_arg(arguments, const void*));
  } else if (find_in("diuoxXp", d.conversion) != nullptr) {
    put_integer(out, d, arguments);
  } else {
    return false;
  }
  return true;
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
