// The range decoder's steps. Nearly all of the boot's time is spent here, so everything is inlined
// into the symbol loop, where the three members live in registers.
#pragma once

#include <cstdint>

#include "decoder/lzma_state.h"

constexpr int probability_bits = 11;
constexpr uint32_t probability_one = 1 << probability_bits;

struct RangeDecoder {
  static constexpr uint32_t min_range = 1 << 24;
  static constexpr int adaptation_shift = 5;

  uint32_t range;
  uint32_t code;
  const uint8_t* next;

  [[gnu::always_inline]] void normalise_range() {
    if (range < min_range) [[unlikely]] {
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

  // Takes one step down a bit tree: returns 2 * node + the bit.
  [[gnu::always_inline]] uint32_t descend(probability& stored, uint32_t node) {
    return 2 * node + (decode_bit(stored) ? 1 : 0);
  }

  // The most significant bit comes first.
  template <int bits>
  [[gnu::always_inline]] uint32_t decode_bit_tree(probability* tree) {
    uint32_t node = 1;
#pragma GCC unroll 8
    for (int i = 0; i < bits; ++i) {
      node = descend(tree[node], node);
    }
    return node - (1 << bits);
  }

  // The least significant bit comes first.
  [[gnu::always_inline]] uint32_t decode_reverse_tree(probability* tree, uint32_t bits) {
    uint32_t node = 1;
    uint32_t value = 0;
    for (uint32_t i = 0; i < bits; ++i) {
      node = descend(tree[node], node);
      value |= (node & 1) << i;
    }
    return value;
  }

  // Appends at least one bit to `value`, each as likely 0 as 1.
  [[gnu::always_inline]] uint32_t decode_direct_bits(uint32_t value, uint32_t bits) {
    do {
      normalise_range();
      range >>= 1;
      code -= range;
      const auto zero_mask = static_cast<uint32_t>(static_cast<int32_t>(code) >> 31);
      code += range & zero_mask;
      value = 2 * value + 1 + zero_mask;
    } while (--bits > 0);
    return value;
  }
};
