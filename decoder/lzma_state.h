// The one record on which the LZMA2 chunk decoder and the LZMA symbol decoder work.
#pragma once

#include <cstdint>

// The chance of a 0 bit, out of 2048.
using probability = uint16_t;

constexpr uint32_t state_count = 12;
constexpr uint32_t max_pos_states = 16;
constexpr uint32_t max_literal_coders = 16;
constexpr uint32_t literal_coder_size = 0x300;
constexpr uint32_t length_state_count = 4;

// The depths of the bit trees. A tree of n bits takes 2^n probabilities, the first unused.
constexpr int short_length_bits = 3;
constexpr int long_length_bits = 8;
constexpr int dist_slot_bits = 6;
constexpr int dist_align_bits = 4;

// Where each group starts within a length coder.
struct length_coder {
  static constexpr uint32_t choice = 0;
  static constexpr uint32_t choice2 = choice + 1;
  static constexpr uint32_t low = choice2 + 1;
  static constexpr uint32_t mid = low + (max_pos_states << short_length_bits);
  static constexpr uint32_t high = mid + (max_pos_states << short_length_bits);
  static constexpr uint32_t size = high + (1 << long_length_bits);
};

// Where each group starts within `probabilities`.
constexpr uint32_t p_is_match = 0;
constexpr uint32_t p_is_rep = p_is_match + state_count * max_pos_states;
constexpr uint32_t p_is_rep0 = p_is_rep + state_count;
constexpr uint32_t p_is_rep1 = p_is_rep0 + state_count;
constexpr uint32_t p_is_rep2 = p_is_rep1 + state_count;
constexpr uint32_t p_rep0_long = p_is_rep2 + state_count;
constexpr uint32_t p_dist_slot = p_rep0_long + state_count * max_pos_states;
constexpr uint32_t p_dist_mid = p_dist_slot + (length_state_count << dist_slot_bits);
constexpr uint32_t p_dist_align = p_dist_mid + 114;  // the trees of slots 4 to 13
constexpr uint32_t p_match_len = p_dist_align + (1 << dist_align_bits);
constexpr uint32_t p_rep_len = p_match_len + length_coder::size;
constexpr uint32_t p_literal = p_rep_len + length_coder::size;
constexpr uint32_t probability_count = p_literal + max_literal_coders * literal_coder_size;
static_assert(probability_count == 14134);

// The most input that one symbol and the normalisation after it can read. The symbol decoder does
// not watch the end of its source, so this much must be readable wherever a symbol may start.
constexpr uint32_t max_symbol_input = 21;

constexpr uint32_t range_start_bytes = 5;

enum lzma2_stage : uint32_t {
  chunk_control,
  chunk_usize_high,
  chunk_usize_low,
  chunk_csize_high,
  chunk_csize_low,
  chunk_properties,
  chunk_rc_init,
  chunk_lzma_data,
  chunk_stored_copy,
};

#pragma pack(push, 4)  // the arena aligns no further

struct lzma2_chunk_decoder {
  struct {
    uint32_t range;
    uint32_t code;
    uint32_t init_pending;  // start bytes still to read
    const uint8_t* src;     // the caller's input, or `carry`
    uint32_t src_pos;
    uint32_t src_limit;  // no symbol starts beyond this position
  } range_decoder;

  // The window is the output itself, from the last window reset on. It never wraps.
  struct {
    uint8_t* base;
    uint32_t flushed;  // the output cursor has been advanced up to here
    uint32_t pos;
    uint32_t filled;         // always equal to `pos` between passes
    uint32_t stop;           // where the current pass ends
    uint32_t end;            // the end of the output
    uint32_t declared_size;  // no match may reach further back
  } lz_window;

  lzma2_stage chunk_stage;
  lzma2_stage stage_after_sizes;
  uint32_t unpacked_left;
  uint32_t packed_left;  // includes what waits in `carry`
  bool window_reset_due;
  bool properties_due;

  // The last four match distances, each less one, the most recent first.
  uint32_t rep0;
  uint32_t rep1;
  uint32_t rep2;
  uint32_t rep3;
  uint32_t state;
  uint32_t pending_len;  // the rest of a match that `stop` cut short
  uint32_t lc;
  uint32_t lp_mask;
  uint32_t pb_mask;
  probability probabilities[probability_count];

  // The last bytes of the input, moved here so that the symbol decoder may read past them.
  uint32_t carry_size;
  uint8_t carry[3 * max_symbol_input];
};

#pragma pack(pop)
