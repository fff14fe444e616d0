#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/arena.h"

// Sets the decoder's arena up as the boot path leaves it: dirty, and aligned to no more than 4.
class DirtyArena {
 public:
  explicit DirtyArena(std::size_t size = 0x10000) : memory_(size + 4, 0xA5) {
    arena_start = reinterpret_cast<uintptr_t>(memory_.data()) + 4;
    arena_end = arena_start + size;
    arena_next = 0;
    arena_live_count = 0;
  }

 private:
  std::vector<uint8_t> memory_;
};
