// The LZMA2 layer, which the container's CRCs keep most mutations away from. Data that decodes in
// place must decode to the same bytes when its end goes through the carry.
#include "decoder/lzma2.h"

#include <cstdlib>
#include <optional>

#include "tests/support/dirty_arena.h"

namespace {

using Bytes = std::vector<uint8_t>;

// On success, cuts the input down to what was read.
std::optional<Bytes> decode(Bytes& input) {
  const DirtyArena arena;
  auto& decoder = *arena_alloc_record<lzma2_chunk_decoder>();
  lzma2_block_reset(decoder, 0);

  Bytes output(8192);
  unpack_io io{input.data(),  0, static_cast<uint32_t>(input.size()),
               output.data(), 0, static_cast<uint32_t>(output.size())};
  if (lzma2_decode_chunks(decoder, io) != xzres_done) {
    return std::nullopt;
  }
  input = Bytes(input.begin(), input.begin() + io.input_cursor);
  output.resize(io.output_cursor);
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes input(data, data + size);
  if (const std::optional<Bytes> output = decode(input); output && decode(input) != output) {
    abort();
  }
  return 0;
}
