// The digits of a 64-bit number, without any division.
//
// Each function fills a buffer of max_digits bytes backwards from `end` and returns the first
// digit. The value 0 has no digits.
#pragma once

#include <cstdint>

constexpr uint32_t max_digits = 22;

char* emit_octal(char* end, uint64_t value);
char* emit_decimal(char* end, uint64_t value);
char* emit_hexadecimal(char* end, uint64_t value, bool upper_case);
