#include "decoder/arena.h"

#include "lib/address.h"
#include "lib/align.h"

uintptr_t arena_start;
uintptr_t arena_end;
uintptr_t arena_next;
uint32_t arena_live_count;

void* arena_alloc(int32_t size) {
  if (size < 0) {
    return nullptr;
  }
  const uintptr_t block = align_up(arena_next != 0 ? arena_next : arena_start, arena_alignment);
  arena_next = block + size;
  if (arena_next > arena_end - 1) {
    return nullptr;
  }
  ++arena_live_count;
  return pointer_at(block);
}

void arena_release(void* /*block*/) {
  if (--arena_live_count == 0) {
    arena_next = arena_start;
  }
}
