// LZMA: literals and matches, range-coded under an adaptive model.
#pragma once

#include "decoder/lzma_state.h"

void reset_range_decoder(lzma2_chunk_decoder& decoder);

// Keeps lc, lp_mask and pb_mask.
void reset_lzma_model(lzma2_chunk_decoder& decoder);

// Decodes until the window reaches `stop` or the source passes `src_limit`. Returns false if a
// match reaches outside the window.
[[nodiscard]] bool lzma_decode_symbols(lzma2_chunk_decoder& decoder);
