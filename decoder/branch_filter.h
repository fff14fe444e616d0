// The ARM branch filter. The encoder made the targets of BL instructions absolute, so that calls
// of one function look alike; decoding makes them relative again.
#pragma once

#include <cstdint>

#include "decoder/unpack_io.h"

constexpr uint8_t arm_filter_id = 0x07;

struct branch_filter_state {
  uint32_t filter_id;
  xz_result last_result;  // of the LZMA2 decoder underneath
  uint32_t stream_pos;    // offset in the block of the first byte not yet filtered
};

// Filters in place and returns how many bytes it has finished with: all whole instructions.
uint32_t arm_branch_unfilter(const branch_filter_state& state, uint8_t* bytes, uint32_t size);
