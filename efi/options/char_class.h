// The classes of the ISO 8859-1 characters.
#pragma once

#include <cstdint>

enum char_class : uint8_t {
  class_upper = 0x01,
  class_lower = 0x02,
  class_digit = 0x04,
  class_control = 0x08,
  class_punctuation = 0x10,
  class_white_space = 0x20,
  class_hex_letter = 0x40,
  class_space = 0x80,
};

// Whether char_class_table gives the character any of these classes.
bool is_in_class(char c, int classes);

inline bool is_white_space(char c) { return is_in_class(c, class_white_space); }
inline bool is_digit(char c) { return is_in_class(c, class_digit); }
inline bool is_hex_digit(char c) { return is_in_class(c, class_digit | class_hex_letter); }
