/*
 * Checks the allocator that serves the decoder's records from one region by moving arena_next
 * forward. Releases only count down, and the space comes back when the last live block is
 * released.
 */
#include <gtest/gtest.h>

#include "tests/support/dirty_arena.h"

namespace {

uintptr_t offset_of(const void* block) { return reinterpret_cast<uintptr_t>(block) - arena_start; }

TEST(Arena, AlignsBlocksAndRewindsWithTheLastRelease) {
  const DirtyArena arena(100);
  EXPECT_EQ(arena_alloc(-1), nullptr);
  void* first = arena_alloc(5);
  void* second = arena_alloc(0);
  EXPECT_EQ(offset_of(first), 0);
  // The five bytes of the first block are rounded up to 8. A size of 0 still gives a valid block,
  // which has to be released like the others.
  EXPECT_EQ(offset_of(second), 8);

  arena_release(second);
  EXPECT_EQ(arena_next, arena_start + 8);
  arena_release(first);
  EXPECT_EQ(arena_next, arena_start);
}

TEST(Arena, NeverHandsOutItsLastByteAndStaysFullAfterARefusal) {
  const DirtyArena arena(100);
  void* block = arena_alloc(4);
  // 4 + 96 would end exactly at byte 100, which is refused. The refusal also fails later requests,
  // even for 0 bytes, until the arena rewinds.
  EXPECT_EQ(arena_alloc(96), nullptr);
  EXPECT_EQ(arena_alloc(0), nullptr);
  arena_release(block);
  EXPECT_NE(arena_alloc(99), nullptr);

  // An end of 0 means that there is no limit.
  arena_end = 0;
  EXPECT_NE(arena_alloc(INT32_MAX), nullptr);
}

}  // namespace
