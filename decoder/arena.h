// The decoder's only working memory: a bump allocator that rewinds when its last block goes.
#pragma once

#include <cstdint>

#include "lib/got.h"

constexpr uintptr_t arena_alignment = 4;

extern "C" {

// The arena is [arena_start, arena_end). An end of 0 means that there is no upper bound.
REACHED_THROUGH_GOT extern uintptr_t arena_start;
REACHED_THROUGH_GOT extern uintptr_t arena_end;

// Where the next block may start; 0 until the arena is first used.
REACHED_THROUGH_GOT extern uintptr_t arena_next;
REACHED_THROUGH_GOT extern uint32_t arena_live_count;
}

// Returns a dirty block, or null. The arena's last byte is never handed out, and after a refusal
// nothing is until every block has been released.
void* arena_alloc(int32_t size);

void arena_release(void* block);

template <typename Record>
Record* arena_alloc_record() {
  static_assert(alignof(Record) <= arena_alignment, "declare the record under #pragma pack(4)");
  return static_cast<Record*>(arena_alloc(sizeof(Record)));
}
