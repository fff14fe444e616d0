/*
 * Feeds LZMA2 chunk sequences, built by hand or by the xz command, to the chunk decoder and
 * compares result, output and input consumed. The fixture's decode sets up a new arena and decoder
 * for each sequence and offers all the input at once. The test with input in pieces instead keeps
 * one decoder and one unpack_io across calls, as both carry the progress made. The last test
 * bypasses the chunk layer and runs the symbol decoder on a state filled in by hand.
 */
#include "decoder/lzma2.h"

#include <memory>

#include "decoder/lzma.h"
#include "tests/support/dirty_arena.h"
#include "tests/support/xz_builder.h"

namespace {

// The byte is (pb * 5 + lp) * 9 + lc, here (2 * 5 + 0) * 9 + 3 = 93.
constexpr uint8_t usual_properties = 0x5D;  // lc 3, lp 0, pb 2

// Range-coded by hand from a fresh model: one byte, repeated from distance 1.
Bytes short_repeat() { return {0x00, 0xBF, 0xFF, 0xFC, 0x00}; }

// Both sizes are stored less one, high byte first, and bits 16 to 20 of the unpacked size share
// the control byte. An unpacked size of 18 with control 0xE0 begins E0 00 11; five bytes of data
// then give 00 04.
Bytes lzma_chunk(uint8_t control, uint32_t unpacked_size, const Bytes& data,
                 uint8_t properties = usual_properties) {
  const Bytes unpacked = le32(unpacked_size - 1);
  const Bytes packed = le16(data.size() - 1);
  const Bytes header = {static_cast<uint8_t>(control | unpacked[2]), unpacked[1], unpacked[0],
                        packed[1], packed[0]};
  // Only controls from 0xC0 up announce a properties byte. 0xA0 resets the state but keeps the
  // properties, 0x80 keeps both, and 0xE0 also starts a new window.
  return header + (control >= 0xC0 ? Bytes{properties} : Bytes{}) + data;
}

Bytes raw_lzma2(const Bytes& data) { return compress(data, {"--format=raw", "--lzma2"}); }

// The range-coded bytes of data that fits one chunk.
Bytes range_coded(const Bytes& data) {
  const Bytes chunk = raw_lzma2(data);
  // Six bytes of header come off the front and the closing 0 off the end, seven in all.
  return slice(chunk, 6, chunk.size() - 7);
}

class Lzma2 : public testing::Test {
 protected:
  // The dictionary argument is the encoded size: 20 stands for 2 << 21, or 4 MiB, and 0 for 4 KiB.
  xz_result decode(const Bytes& chunks, uint32_t capacity = 20'000, uint8_t dictionary = 20) {
    const DirtyArena arena;
    auto& decoder = *arena_alloc_record<lzma2_chunk_decoder>();
    lzma2_block_reset(decoder, dictionary);
    // The copy drops any spare capacity that concatenation left behind the last byte, so that ASan
    // notices a read beyond it.
    const Bytes input(chunks.begin(), chunks.end());
    output = Bytes(capacity);
    unpack_io io{input.data(), 0, static_cast<uint32_t>(input.size()), output.data(), 0, capacity};
    const xz_result result = lzma2_decode_chunks(decoder, io);
    consumed = io.input_cursor;
    // What remains is only what was written, so a comparison also checks the length.
    output.resize(io.output_cursor);
    return result;
  }

  Bytes output;
  uint32_t consumed = 0;
};

TEST_F(Lzma2, AcceptsChunkSequences) {
  // Control 1 is a stored chunk that starts a new window; control 2 continues the old one. A
  // sequence has to begin with a new window, hence the leading a in most cases.
  const Bytes a = stored_chunk(1, bytes_of("a"));
  const Bytes repeat = lzma_chunk(0xC0, 1, short_repeat());
  Bytes odd_start = short_repeat();
  // The first byte of range-coded data carries no information, and the decoder accepts any value
  // there.
  odd_start[0] = 0xFF;
  const struct {
    Bytes chunks;
    const char* expected;
  } cases[] = {
      {{}, ""},
      {a + stored_chunk(2, bytes_of("bc")) + a, "abca"},
      {a + repeat, "aa"},
      {a + lzma_chunk(0xC0, 1, odd_start), "aa"},
      {a + repeat + stored_chunk(2, bytes_of("b")) + lzma_chunk(0xA0, 1, short_repeat()), "aabb"},
      // The model is kept, but the state has moved on to probabilities not yet used.
      {a + repeat + stored_chunk(2, bytes_of("b")) + lzma_chunk(0x80, 1, short_repeat()), "aabb"},
  };
  for (const auto& [chunks, expected] : cases) {
    // The 0 appended here is the control byte that ends the sequence, so the empty case consists
    // of it alone.
    EXPECT_EQ(decode(chunks + Bytes{0}), xzres_done) << expected;
    EXPECT_EQ(output, bytes_of(expected));
  }
}

TEST_F(Lzma2, RefusesBadChunksInPlaceAndInTheCarry) {
  const Bytes a = stored_chunk(1, bytes_of("a"));
  const Bytes text = bytes_of("abcabcabcabcabcabc");
  const Bytes coded = range_coded(text);
  // Each case spoils one thing. The properties 225 are 5 * 45, so pb is 5; 9 + 4 means lp 1 and lc
  // 4. The end marker needs a declared size of 19, because after the 18 bytes of text the decoder
  // must still want more to reach it.
  const struct {
    const char* name;
    Bytes chunks;
  } cases[] = {
      {"control 0x03", a + stored_chunk(0x03, text)},
      {"control 0x7F", a + stored_chunk(0x7F, text)},
      {"stored, with no window yet", stored_chunk(2, text)},
      {"coded, with no window yet", lzma_chunk(0xC0, 18, coded)},
      {"no properties after a new window", a + lzma_chunk(0xA0, 1, short_repeat())},
      {"pb 5", a + lzma_chunk(0xC0, 1, short_repeat(), 225)},
      {"lc + lp 5", a + lzma_chunk(0xC0, 1, short_repeat(), 9 + 4)},
      {"four bytes of data", a + lzma_chunk(0xC0, 1, slice(short_repeat(), 0, 4))},
      {"match in an empty window", lzma_chunk(0xE0, 1, short_repeat())},
      {"match before a window reset", a + lzma_chunk(0xE0, 1, short_repeat())},
      {"code not 0 at the end", a + lzma_chunk(0xC0, 1, {0x00, 0xBF, 0xFF, 0xFC, 0x01})},
      {"data left over", lzma_chunk(0xE0, 18, coded + Bytes{0})},
      {"data missing", lzma_chunk(0xE0, 18, slice(coded, 0, coded.size() - 1))},
      {"match past the chunk's end", lzma_chunk(0xE0, 17, coded)},
      {"end-of-data marker", lzma_chunk(0xE0, 19, compress(text, {"--format=raw", "--lzma1"}))},
  };
  // The unspoilt chunk has to pass, or the refusals below would prove nothing.
  ASSERT_EQ(decode(lzma_chunk(0xE0, 18, coded) + Bytes{0}), xzres_done);
  for (const auto& [name, chunks] : cases) {
    // With one byte behind it the chunk lies too near the input's end to be decoded in place and
    // goes through the carry buffer. The 40 bytes of the next line leave enough room to read
    // ahead.
    EXPECT_EQ(decode(chunks + Bytes(1, 0)), xzres_corrupt) << name;
    EXPECT_EQ(decode(chunks + Bytes(40, 0)), xzres_corrupt) << name;
  }
}

TEST_F(Lzma2, AMatchMayReachExactlyAsFarAsTheDeclaredDictionary) {
  for (const size_t distance : {4096, 4097}) {
    const Bytes marker = random_bytes(64);
    // The second marker starts exactly distance bytes after the first, and being random it has no
    // nearer match. The encoder uses its default, larger dictionary; only the decoder is told 4
    // KiB.
    const Bytes data = marker + Bytes(distance - marker.size(), 0) + marker;
    EXPECT_EQ(decode(raw_lzma2(data), 20'000, 0), distance == 4096 ? xzres_done : xzres_corrupt);
  }
}

TEST_F(Lzma2, DecodesTheSameHoweverCloseTheInputsEndIs) {
  const Bytes data = code_like_bytes(3000);
  const Bytes chunks = raw_lzma2(data);
  // Moving the end from 0 to 44 bytes away shifts the point at which decoding changes over to the
  // carry. The 0xFF bytes must be neither consumed nor taken for a control byte.
  for (size_t trailing = 0; trailing < 45; ++trailing) {
    EXPECT_EQ(decode(chunks + Bytes(trailing, 0xFF)), xzres_done) << trailing;
    EXPECT_EQ(consumed, chunks.size());
    EXPECT_EQ(output, data);
  }
}

// The stream decoder never resumes, so only this reaches every branch of the carry pass.
TEST_F(Lzma2, ResumesWhenInputArrivesInPieces) {
  const Bytes data = code_like_bytes(3000);
  const Bytes chunks = raw_lzma2(data);
  for (const uint32_t piece : {1, 7, 30, 100}) {
    const DirtyArena arena;
    auto& decoder = *arena_alloc_record<lzma2_chunk_decoder>();
    lzma2_block_reset(decoder, 0);
    output = Bytes(data.size());
    // The input length starts at 0 and grows over the same buffer, while both cursors are kept
    // from call to call.
    unpack_io io{chunks.data(), 0, 0, output.data(), 0, 3000};
    xz_result result = xzres_pending;
    while (result == xzres_pending && io.input_length < chunks.size()) {
      // Before it asks for more, the decoder must have taken everything offered, keeping an
      // incomplete symbol's bytes itself.
      ASSERT_EQ(io.input_cursor, io.input_length);
      io.input_length = std::min<uint32_t>(io.input_length + piece, chunks.size());
      result = lzma2_decode_chunks(decoder, io);
    }
    EXPECT_EQ(result, xzres_done) << piece;
    EXPECT_EQ(output, data);
  }
}

TEST_F(Lzma2, FillsTheOutputAndStops) {
  const Bytes data(1000, 'x');
  for (const Bytes& chunks : {raw_lzma2(data), stored_chunk(1, data) + Bytes{0}}) {
    // A full output is not an error at this level, whether the chunk is coded or stored; the
    // stream decoder turns the lack of progress into one.
    EXPECT_EQ(decode(chunks, 100), xzres_pending);
    EXPECT_EQ(output, Bytes(100, 'x'));
  }
}

// Range-coded by hand, from the narrowest range that a symbol can leave: a match of length 273 at
// distance 2^28, in a model where each of its bits is as unlikely as a bit can become.
TEST(Lzma, TheCostliestSymbolReadsNoMoreThanIsKeptReadable) {
  constexpr uint32_t distance = 1 << 28;
  // A probability p moves by p >> 5 or (2048 - p) >> 5 of 2048, so it comes to rest at 31 or at
  // 2017. It states how likely a 0 is, so 2017 makes every 1 cost the most.
  constexpr probability rare = 31;
  const Bytes coded = {0x2F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8, 0xC0, 0x64,
                       0xDE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x83, 0xBC, 0xCB, 0x00};
  // Left uninitialised, since the contents of these 256 MiB do not matter.
  const auto window = std::make_unique_for_overwrite<uint8_t[]>(distance + 1);
  const auto decoder = std::make_unique<lzma2_chunk_decoder>();
  std::fill_n(decoder->probabilities, probability_count, 2048 - rare);
  // This bit has to be 0 for a match with a new distance, so here 0 is the unlikely value.
  decoder->probabilities[p_is_rep] = rare;
  decoder->probabilities[p_dist_slot + 3 * 64 + 0b111] = rare;  // the 0 in slot 0b110111
  // The range is at least 2^24 before a bit is decoded, and an unlikely one leaves (2^24 >> 11) *
  // 31 of it, which is 31 << 13.
  decoder->range_decoder = {rare << 13, 0x3D136, 0, coded.data(), 0, 0};
  // The window already holds distance bytes, so the match is valid, and there is room for one more
  // byte of output.
  decoder->lz_window = {window.get(), 0, distance, distance, distance + 1, distance + 1, distance};

  ASSERT_TRUE(lzma_decode_symbols(*decoder));
  // Distances are kept less one.
  EXPECT_EQ(decoder->rep0, distance - 1);
  EXPECT_EQ(decoder->range_decoder.src_pos, coded.size());
  // The 21 bytes read here are the least that max_symbol_input may be; a smaller value would let
  // an in-place read run past the input.
  EXPECT_LE(coded.size(), max_symbol_input);
}

}  // namespace
