// LZMA2: a block's data as a series of stored and LZMA-coded chunks.
#pragma once

#include <cstdint>

#include "decoder/lzma_state.h"
#include "decoder/unpack_io.h"

constexpr uint8_t max_dictionary_property = 39;  // 3 GiB

// Readies a dirty or used decoder for a new block.
void lzma2_block_reset(lzma2_chunk_decoder& decoder, uint8_t dictionary_property);

// Decodes up to the end marker (xzres_done), the end of the input or of the output
// (xzres_pending), or a fault (xzres_corrupt).
xz_result lzma2_decode_chunks(lzma2_chunk_decoder& decoder, unpack_io& io);
