#include <cstdint>

#include "boot/halt.h"
#include "decoder/arena.h"
#include "decoder/xz_unpack.h"
#include "image/payload.h"
#include "lib/address.h"
#include "lib/bytes.h"

// Called from fix_got_and_clear_bss. Returns only when the kernel is in place.
extern "C" [[gnu::used]] void run_unpacker(uint32_t kernel_image_address, uint32_t arena_from,
                                           uint32_t arena_to) {
  arena_start = arena_from;
  arena_end = arena_to;

  emit_text("Uncompressing Vorix...");
  const uint32_t length = address_of(payload_end) - address_of(payload_start);
  const auto kernel_size = load_le<uint32_t>(payload_start + length - size_word_bytes);
  if (xz_unpack_buffer(payload_start, length, pointer_at(kernel_image_address), halt_with_message,
                       kernel_size) != 0) {
    halt_with_message("decompressor returned an error");
  }
  emit_text(" done, booting the kernel.\n");
}
