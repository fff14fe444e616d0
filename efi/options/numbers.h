// Numbers in option values. Nothing here fails: no digits give 0, and too many wrap.
//
// `end`, unless null, receives the first byte not taken. Base 0 reads "0x" as hexadecimal and any
// other leading '0' as octal.
#pragma once

#include <cstdint>

uint64_t parse_unsigned64(const char* text, const char** end, uint32_t base);
int32_t parse_signed(const char* text, const char** end, uint32_t base);

// A number in base 0, scaled by a following K, M, G, T, P or E of either case.
uint64_t parse_size_suffix(const char* text, const char** end);

enum int_item_kind : uint32_t {
  int_item_none,
  int_item_last,
  int_item_before_comma,  // the cursor has passed the comma
  int_item_range_start,   // the cursor is on the '-'
};

// `value` may be null.
int_item_kind read_int_item(const char** cursor, int32_t* value);

// Reads a list such as "1,3-5,8" into values[1] onward and its length into values[0]. `capacity`
// includes that first slot; 0 only counts. Returns where reading stopped.
const char* read_int_list(const char* text, uint32_t capacity, int32_t* values);
