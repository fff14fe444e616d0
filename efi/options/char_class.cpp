#include "efi/options/char_class.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> char_class_table = [] {
  std::array<uint8_t, 256> table{};
  // A later range overrides an earlier one.
  const auto set = [&table](int first, int last, int classes) {
    for (int c = first; c <= last; ++c) {
      table[c] = static_cast<uint8_t>(classes);
    }
  };
  set(0x00, 0x7F, class_control);
  set('\t', '\r', class_control | class_white_space);
  set(' ', ' ', class_space | class_white_space);
  set('!', '~', class_punctuation);
  set('0', '9', class_digit);
  set('A', 'Z', class_upper);
  set('A', 'F', class_upper | class_hex_letter);
  set('a', 'z', class_lower);
  set('a', 'f', class_lower | class_hex_letter);
  set(0xA0, 0xA0, class_space | class_white_space);
  set(0xA1, 0xBF, class_punctuation);
  set(0xC0, 0xDE, class_upper);
  set(0xDF, 0xFF, class_lower);
  set(0xD7, 0xD7, class_punctuation);
  set(0xF7, 0xF7, class_punctuation);
  return table;
}();

}  // namespace

bool is_in_class(char c, int classes) {
  return (char_class_table[static_cast<uint8_t>(c)] & classes) != 0;
}
