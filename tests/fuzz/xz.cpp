// The whole decoder: it fails with exactly one message or succeeds with none, and frees its arena.
#include <cstdlib>

#include "decoder/xz_unpack.h"
#include "tests/support/dirty_arena.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int messages;
  messages = 0;
  const DirtyArena arena;
  std::vector<uint8_t> output(8192);
  const int32_t result = xz_unpack_buffer(
      data, size, output.data(), [](const char*) { ++messages; }, output.size());
  if (messages != -result || arena_live_count != 0) {
    abort();
  }
  return 0;
}
