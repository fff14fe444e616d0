/*
 * Wraps one decoding run as a plain call: it builds the CRC table, takes the decoder's records
 * from the arena, runs the stream through them, releases them and turns a failure into a message.
 * The records are held only inside `decode`, so they are back in the arena before `on_error` runs.
 */
#include "decoder/xz_unpack.h"

#include "decoder/crc32.h"
#include "decoder/xz_stream.h"

namespace {

const char* message_for(xz_result result) {
  switch (result) {
    case xzres_no_memory:
      return "XZ decompressor ran out of memory";
    case xzres_not_xz:
      return "Input is not in the XZ format (wrong magic bytes)";
    case xzres_unsupported:
      return "Input was encoded with settings that are not supported by this XZ decoder";
    // To the user a stalled run looks the same as damage: the data did not fit the space meant for
    // it.
    case xzres_corrupt:
    case xzres_stalled:
      return "XZ-compressed data is corrupt";
    default:
      return "Bug in the XZ decompressor";
  }
}

// Works on its own copy of `io`, so the caller does not learn how much was read or written.
xz_result decode(unpack_io io) {
  if (io.input == nullptr) {
    return xzres_corrupt;
  }
  xz_stream_state* state = xz_decoder_create();
  if (state == nullptr) {
    return xzres_no_memory;
  }
  const xz_result result = advance_xz_stream(*state, io);
  xz_decoder_release(state);
  return result;
}

}  // namespace

// Opaque to its caller, which must be ready for an `on_error` that returns.
[[gnu::noipa]] int32_t xz_unpack_buffer(const uint8_t* input, uint32_t input_length,
                                        uint8_t* output, void (*on_error)(const char* message),
                                        uint32_t output_capacity) {
  // Must come before decoding, which checks a CRC as early as the stream header.
  crc_byte_table_build();
  const xz_result result = decode({.input = input,
                                   .input_cursor = 0,
                                   .input_length = input_length,
                                   .output = output,
                                   .output_cursor = 0,
                                   .output_capacity = output_capacity});
  if (result != xzres_done) {
    on_error(message_for(result));
    return -1;
  }
  return 0;
}
