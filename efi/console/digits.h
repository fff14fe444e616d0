// The digits of a 64-bit number, without any division.
//
// Each function fills a buffer of max_digits bytes backwards from `end` and returns the first
// digit. The value 0 has no digits.
#pragma once

#include <cstdint>

constexpr uint32_t max_digits = 22;

char* emit_decimal(char* end, uint64_t value);

// Three bits a digit for octal, four for hexadecimal.
char* emit_bit_groups(char* end, uint64_t value, int bits, bool upper_case);
