// Formatted printing in the manner of snprintf, and the stub's way from UTF-16 to UTF-8.
//
// Flags "-0+ #", width and precision (digits or '*'), lengths hh, h, l and ll, and the conversions
// d, i, u, o, x, X, p, c and s. %ls and %lc take UTF-16; %l and %p take 32 bits. Any other
// conversion ends the output.
#pragma once

#include <cstdarg>
#include <cstdint>

// Returns the length of the whole output, even if it was cut. Unless `size` is 0 the buffer ends
// in a NUL, and never in a part of a character that came from UTF-16.
int32_t format_to_buffer(char* buffer, uint32_t size, const char* format, va_list arguments);

int32_t format_into(char* buffer, uint32_t size, const char* format, ...);
