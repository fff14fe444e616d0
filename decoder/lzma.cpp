#include "decoder/lzma.h"

#include <algorithm>
#include <utility>

#include "decoder/range_decoder.h"

namespace {

// The state remembers the kinds of the last few symbols. Below this one, the last was a literal.
constexpr uint32_t first_state_after_match = 7;

constexpr bool follows_literal(uint32_t state) { return state < first_state_after_match; }
constexpr uint32_t state_after_match(uint32_t state) { return follows_literal(state) ? 7 : 10; }
constexpr uint32_t state_after_long_rep(uint32_t state) { return follows_literal(state) ? 8 : 11; }
constexpr uint32_t state_after_short_rep(uint32_t state) { return follows_literal(state) ? 9 : 11; }
constexpr uint8_t state_after_literal[state_count] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};

constexpr uint32_t min_match_length = 2;
constexpr uint32_t first_slot_with_extra_bits = 4;
constexpr uint32_t first_slot_with_direct_bits = 14;

// One call of lzma_decode_symbols. What changes with every symbol is copied out of the record,
// where each byte written to the window might alias it, and is written back once at the end.
class SymbolPass {
 public:
  explicit SymbolPass(lzma2_chunk_decoder& decoder)
      : d_(decoder),
        rc_{.range = decoder.range_decoder.range,
            .code = decoder.range_decoder.code,
            .next = decoder.range_decoder.src + decoder.range_decoder.src_pos},
        window_(decoder.lz_window.base),
        pos_(decoder.lz_window.pos),
        stop_(decoder.lz_window.stop),
        state_(decoder.state),
        previous_(pos_ > 0 ? window_[pos_ - 1] : 0) {}

  [[gnu::always_inline]] bool run() {
    const uint8_t* const limit = d_.range_decoder.src + d_.range_decoder.src_limit;
    uint32_t length = pos_ < stop_ ? std::exchange(d_.pending_len, 0) : 0;
    for (;;) {
      if (length > 0) {
        copy_match_from_window(length);
      }
      if (pos_ >= stop_ || rc_.next > limit) {
        rc_.normalise_range();
        return true;
      }
      const uint32_t pos_state = pos_ & d_.pb_mask;
      if (!rc_.decode_bit(*group(p_is_match + state_ * max_pos_states + pos_state))) {
        decode_literal();
        length = 0;
        continue;
      }
      length = decode_match(pos_state);
      if (d_.rep0 >= pos_ || d_.rep0 >= d_.lz_window.declared_size) [[unlikely]] {
        d_.pending_len = length;
        return false;
      }
    }
  }

  void write_back() const {
    d_.range_decoder.range = rc_.range;
    d_.range_decoder.code = rc_.code;
    d_.range_decoder.src_pos = static_cast<uint32_t>(rc_.next - d_.range_decoder.src);
    d_.lz_window.pos = pos_;
    d_.lz_window.filled = pos_;
    d_.state = state_;
  }

 private:
  [[gnu::always_inline]] probability* group(uint32_t index) { return d_.probabilities + index; }

  [[gnu::always_inline]] void decode_literal() {
    const uint32_t context = ((pos_ & d_.lp_mask) << d_.lc) + (previous_ >> (8 - d_.lc));
    probability* coder = group(p_literal + context * literal_coder_size);
    const uint32_t byte = follows_literal(state_)
                              ? rc_.decode_bit_tree<8>(coder)
                              : rc_.decode_matched_tree(coder, window_[pos_ - d_.rep0 - 1]);
    window_[pos_++] = static_cast<uint8_t>(byte);
    previous_ = byte;
    state_ = state_after_literal[state_];
  }

  [[gnu::always_inline]] uint32_t decode_match_length(probability* coder, uint32_t pos_state) {
    constexpr uint32_t short_lengths = 1 << short_length_bits;
    probability* tree = coder + length_coder::low + pos_state * short_lengths;
    uint32_t shortest = min_match_length;
    if (rc_.decode_bit(coder[length_coder::choice])) {
      if (rc_.decode_bit(coder[length_coder::choice2])) {
        return min_match_length + 2 * short_lengths +
               rc_.decode_bit_tree(coder + length_coder::high, long_length_bits);
      }
      tree += length_coder::mid - length_coder::low;
      shortest += short_lengths;
    }
    return shortest + rc_.decode_bit_tree<short_length_bits>(tree);
  }

  // The slot gives a distance's top two bits and how many more follow.
  [[gnu::always_inline]] uint32_t decode_distance(uint32_t length) {
    const uint32_t length_state = std::min(length - min_match_length, length_state_count - 1);
    const uint32_t slot =
        rc_.decode_bit_tree<dist_slot_bits>(group(p_dist_slot + (length_state << dist_slot_bits)));
    if (slot < first_slot_with_extra_bits) {
      return slot;
    }
    const uint32_t top = 2 + slot % 2;
    const uint32_t extra_bits = slot / 2 - 1;
    if (slot < first_slot_with_direct_bits) {
      // These trees are packed so that each one's unused first entry is its neighbour's last.
      const uint32_t base = top << extra_bits;
      return base + rc_.decode_reverse_tree(group(p_dist_mid + base - slot - 1), extra_bits);
    }
    const uint32_t high = rc_.decode_direct_bits(top, extra_bits - dist_align_bits);
    return (high << dist_align_bits) +
           rc_.decode_reverse_tree<dist_align_bits>(group(p_dist_align));
  }

  // A match at a new distance or at one of the last four. Leaves it in rep0 and returns the length.
  [[gnu::always_inline]] uint32_t decode_match(uint32_t pos_state) {
    const bool repeats = rc_.decode_bit(*group(p_is_rep + state_));
    if (repeats) {
      if (rc_.decode_bit(*group(p_is_rep0 + state_))) {
        promote_older_distance();
      } else if (!rc_.decode_bit(*group(p_rep0_long + state_ * max_pos_states + pos_state))) {
        state_ = state_after_short_rep(state_);
        return 1;
      }
    }
    state_ = repeats ? state_after_long_rep(state_) : state_after_match(state_);
    const uint32_t length =
        decode_match_length(group(repeats ? p_rep_len : p_match_len), pos_state);
    if (!repeats) {
      d_.rep3 = d_.rep2;
      d_.rep2 = d_.rep1;
      d_.rep1 = d_.rep0;
      d_.rep0 = decode_distance(length);
    }
    return length;
  }

  [[gnu::always_inline]] void promote_older_distance() {
    uint32_t distance = d_.rep1;
    if (rc_.decode_bit(*group(p_is_rep1 + state_))) {
      distance = d_.rep2;
      if (rc_.decode_bit(*group(p_is_rep2 + state_))) {
        distance = d_.rep3;
        d_.rep3 = d_.rep2;
      }
      d_.rep2 = d_.rep1;
    }
    d_.rep1 = d_.rep0;
    d_.rep0 = distance;
  }

  // Byte by byte, because a match may overlap its own output and so repeat it.
  [[gnu::always_inline]] void copy_match_from_window(uint32_t length) {
    if (length > stop_ - pos_) [[unlikely]] {
      d_.pending_len = length - (stop_ - pos_);
      length = stop_ - pos_;
    }
    uint8_t* to = window_ + pos_;
    const uint8_t* from = to - d_.rep0 - 1;
    pos_ += length;
    do {
      previous_ = *to++ = *from++;
    } while (--length > 0);
  }

  lzma2_chunk_decoder& d_;
  RangeDecoder rc_;
  uint8_t* const window_;
  uint32_t pos_;
  const uint32_t stop_;
  uint32_t state_;
  uint32_t previous_;  // the byte before pos_
};

}  // namespace

void reset_range_decoder(lzma2_chunk_decoder& decoder) {
  decoder.range_decoder.range = UINT32_MAX;
  decoder.range_decoder.code = 0;
  decoder.range_decoder.init_pending = range_start_bytes;
}

void reset_lzma_model(lzma2_chunk_decoder& decoder) {
  decoder.state = 0;
  decoder.rep0 = 0;
  decoder.rep1 = 0;
  decoder.rep2 = 0;
  decoder.rep3 = 0;
  std::fill_n(decoder.probabilities, probability_count, probability_one / 2);
}

// Kept apart from its callers, so that the loop has all the registers to itself.
[[gnu::noinline]] bool lzma_decode_symbols(lzma2_chunk_decoder& decoder) {
  SymbolPass pass(decoder);
  const bool distances_valid = pass.run();
  pass.write_back();
  return distances_valid;
}
