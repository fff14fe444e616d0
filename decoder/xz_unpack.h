// The way into the payload decoder.
#pragma once

#include <cstdint>

// Decodes one whole .xz stream in a single call; the output doubles as the dictionary. Bytes after
// the stream's footer are not read. The arena must be set up, and the output must not overlap it,
// the stack or the input.
//
// Returns 0, or -1 after calling `on_error` once with a message.
extern "C" int32_t xz_unpack_buffer(const uint8_t* input, uint32_t input_length, uint8_t* output,
                                    void (*on_error)(const char* message),
                                    uint32_t output_capacity);
