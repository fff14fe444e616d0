// The .xz container: one stream, with check None or CRC32, whose blocks hold LZMA2 data with or
// without the ARM branch filter. The only mode is mode_single_call: all input and
// all output space are there from the start.
#pragma once

#include <cstdint>

#include "decoder/branch_filter.h"
#include "decoder/lzma2.h"
#include "decoder/unpack_io.h"

enum xz_stage : uint32_t {
  stage_stream_header,
  stage_block_or_index,
  stage_block_header,
  stage_block_data,
  stage_block_padding,
  stage_block_check,
  stage_index_records,
  stage_index_padding,
  stage_index_crc,
  stage_stream_footer,
};

enum xz_check : uint32_t { check_none, check_crc32 };

enum xz_index_field : uint32_t { index_record_count, index_unpadded_size, index_unpacked_size };

#pragma pack(push, 4)  // the arena aligns no further

// Stands in for a list of block sizes, so that memory does not grow with the number of blocks.
// One is kept for the blocks and one for the index, and the two must agree.
struct size_digest {
  uint64_t unpadded_sum;
  uint64_t unpacked_sum;
  uint32_t digest_crc;
  uint32_t zero;  // the record is summed and compared as bytes, so it has no padding
};
static_assert(sizeof(size_digest) == 24);

struct xz_stream_state {
  xz_stage stage;
  uint32_t bit_shift;  // how far a multibyte integer or a stored CRC has been read
  uint64_t mbi_value;
  uint32_t input_mark;   // input from here on is not yet accounted for
  uint32_t output_mark;  // where the current block's output began
  uint32_t running_crc;  // over a block's output, later over the index
  xz_check check_kind;

  // The current block, as its header announces it.
  uint64_t hdr_packed_size;
  uint64_t hdr_unpacked_size;
  uint32_t hdr_size;

  // The current block as decoded, and the blocks before it.
  uint64_t blk_packed;
  uint64_t blk_unpacked;
  uint64_t blk_count;
  size_digest blk_digest;

  xz_index_field idx_stage;
  uint64_t idx_size;   // without the index's CRC
  uint64_t idx_count;  // records still to read
  size_digest idx_digest;

  // The stream header, a block header or the stream footer.
  uint32_t hbuf_pos;
  uint32_t hbuf_size;
  uint8_t hbuf[1024];

  lzma2_chunk_decoder* lzma2;
  branch_filter_state* branch;
  bool branch_on;
};

#pragma pack(pop)

// Takes the decoder's three records from the arena. Returns null, holding nothing, if one is
// refused.
xz_stream_state* xz_decoder_create();
void xz_decoder_release(xz_stream_state* state);

// Decodes the whole stream. The result is final; a failure leaves both cursors as they were.
xz_result advance_xz_stream(xz_stream_state& state, unpack_io& io);
