// What every layer of the decoder shares: its result codes and its input and output.
#pragma once

#include <cstdint>

// clang-format off
enum [[nodiscard]] xz_result : uint32_t {
  xzres_pending = 0,      // more input or more output space is needed
  xzres_done = 1,         // the stream, or the unit that a step decodes, is complete
  xzres_no_memory = 3,    // the arena is too small
  xzres_over_limit = 4,   // the dictionary is too large; a single call has no such limit
  xzres_not_xz = 5,       // wrong magic bytes
  xzres_unsupported = 6,  // valid options that this decoder lacks
  xzres_corrupt = 7,      // damaged or truncated data
  xzres_stalled = 8,      // the output filled up before the stream ended
};
// clang-format on

struct unpack_io {
  const uint8_t* input;
  uint32_t input_cursor;
  uint32_t input_length;
  uint8_t* output;
  uint32_t output_cursor;
  uint32_t output_capacity;

  [[nodiscard]] uint32_t input_left() const { return input_length - input_cursor; }
  [[nodiscard]] uint32_t output_left() const { return output_capacity - output_cursor; }
  [[nodiscard]] const uint8_t* next_input() const { return input + input_cursor; }
  uint8_t take_byte() { return input[input_cursor++]; }
};
