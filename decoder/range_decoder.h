// The range decoder's steps. Nearly all of the boot's time is spent here, so everything is inlined
// into the symbol loop, where the three members live in registers.
#pragma once

#include <cstdint>

#include "decoder/lzma_state.h"

constexpr int probability_bits = 11;
constexpr uint32_t probability_one = 1 << probability_bits;

// For values of up to five bits.
[[gnu::always_inline]] inline uint32_t reverse_bits(uint32_t value, uint32_t bits) {
  static constexpr uint8_t reversed[] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30,
                                         1, 17, 9, 25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31};
  return reversed[value << (5 - bits)];
}

struct RangeDecoder {
  static constexpr uint32_t min_range = 1 << 24;
  static constexpr int adaptation_shift = 5;

  uint32_t range;
  uint32_t code;
  const uint8_t* next;

  [[gnu::always_inline]] void normalise_range() {
    if (range < min_range) [[unlikely]] {
      asm volatile("");  // keeps this a branch: skipping it as conditional code costs more
      range <<= 8;
      code = code << 8 | *next++;
    }
  }

  // For a bit that decides what is decoded next: the caller branches on it anyway.
  [[gnu::always_inline]] bool decode_bit(probability& stored) {
    normalise_range();
    const uint32_t p = stored;
    const uint32_t bound = (range >> probability_bits) * p;
    if (code < bound) {
      range = bound;
      stored = static_cast<probability>(p + ((probability_one - p) >> adaptation_shift));
      return false;
    }
    range -= bound;
    code -= bound;
    stored = static_cast<probability>(p - (p >> adaptation_shift));
    return true;
  }

  // Decodes the bit at a tree's node and returns the child that it selects. No core can predict
  // these bits, so the two cases are written to become conditional instructions, not branches.
  [[gnu::always_inline]] uint32_t descend(probability& stored, uint32_t node) {
    normalise_range();
    uint32_t p = stored;
    const uint32_t bound = (range >> probability_bits) * p;
    node = node + node + (code >= bound ? 1 : 0);
    if (code < bound) {
      range = bound;
      p += (probability_one - p) >> adaptation_shift;
    } else {
      range -= bound;
      code -= bound;
      p -= p >> adaptation_shift;
    }
    stored = static_cast<probability>(p);
    return node;
  }

  // The most significant bit comes first. This form is unrolled.
  template <int bits>
  [[gnu::always_inline]] uint32_t decode_bit_tree(probability* tree) {
    uint32_t node = 1;
#pragma GCC unroll 8
    for (int i = 0; i < bits; ++i) {
      node = descend(tree[node], node);
    }
    return node - (1 << bits);
  }

  // The same as a loop, for trees that vary in depth or are seldom used.
  [[gnu::always_inline]] uint32_t decode_bit_tree(probability* tree, uint32_t bits) {
    uint32_t node = 1;
    do {
      node = descend(tree[node], node);
    } while (node < 1U << bits);
    return node - (1 << bits);
  }

  // The least significant bit comes first.
  template <int bits>
  [[gnu::always_inline]] uint32_t decode_reverse_tree(probability* tree) {
    return reverse_bits(decode_bit_tree<bits>(tree), bits);
  }

  [[gnu::always_inline]] uint32_t decode_reverse_tree(probability* tree, uint32_t bits) {
    return reverse_bits(decode_bit_tree(tree, bits), bits);
  }

  // A literal's bits, given the byte that the last match would have continued with. A literal coder
  // is three trees: for as long as the bits agree with that byte's, its next bit picks the second
  // or the third; after that the first, plain one serves.
  [[gnu::always_inline]] uint32_t decode_matched_tree(probability* coder, uint32_t match_byte) {
    constexpr uint32_t tree_size = 0x100;
    uint32_t node = 1;
    uint32_t offset = tree_size;  // 0 from the first difference on
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      match_byte <<= 1;
      node = descend(coder[offset + (match_byte & offset) + node], node);
      offset &= ~(match_byte ^ node * tree_size);
    }
    return node - tree_size;
  }

  // Appends at least one bit to `value`, each as likely 0 as 1.
  [[gnu::always_inline]] uint32_t decode_direct_bits(uint32_t value, uint32_t bits) {
    do {
      normalise_range();
      range >>= 1;
      value *= 2;
      if (static_cast<int32_t>(code - range) >= 0) {
        code -= range;
        value += 1;
      }
    } while (--bits > 0);
    return value;
  }
};
