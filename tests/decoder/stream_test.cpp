// The decoder as a whole. Input and output are exactly as large as stated, so ASan sees any excess.
#include <functional>

#include "decoder/crc32.h"
#include "decoder/xz_stream.h"
#include "decoder/xz_unpack.h"
#include "tests/support/dirty_arena.h"
#include "tests/support/xz_builder.h"

namespace {

constexpr char corrupt[] = "XZ-compressed data is corrupt";
constexpr char not_xz[] = "Input is not in the XZ format (wrong magic bytes)";
constexpr char unsupported[] =
    "Input was encoded with settings that are not supported by this XZ decoder";

struct Unpacked {
  Bytes output;
  std::string message;  // empty on success
};

// Runs the public entry point as a caller would, and returns the output with the first error
// message.
Unpacked unpack(const Bytes& stream, size_t capacity, size_t arena_size = 29'721) {
  // The error callback is a plain function pointer, so its lambda cannot capture and the list has
  // to be static. It is cleared because it outlives each call.
  static std::vector<std::string> messages;
  messages.clear();
  const DirtyArena arena(arena_size);
  const Bytes input(stream.begin(), stream.end());
  // The filler is not 0, so output bytes that were never written do not pass for decoded zeros.
  Bytes output(capacity, 0x5A);
  const int32_t result = xz_unpack_buffer(
      input.data(), input.size(), output.data(),
      [](const char* message) { messages.emplace_back(message); }, capacity);
  // The result is 0 without a message and -1 with one. This also fails if an error is reported
  // twice or not at all.
  EXPECT_EQ(result, -std::ssize(messages));
  // All records must have been released, on failure too.
  EXPECT_EQ(arena_live_count, 0);
  return {output, messages.empty() ? "" : messages.front()};
}

// Goes below xz_unpack_buffer to tell apart results that share a message, such as stalled and
// corrupt. It therefore has to build the CRC table and create the decoder itself.
xz_result result_code(const Bytes& stream, uint32_t capacity) {
  const DirtyArena arena;
  crc_byte_table_build();
  Bytes output(capacity);
  unpack_io io{stream.data(), 0, static_cast<uint32_t>(stream.size()), output.data(), 0, capacity};
  const xz_result result = advance_xz_stream(*xz_decoder_create(), io);
  // Success consumes the whole stream, while any failure puts the cursor back to where it began.
  EXPECT_EQ(io.input_cursor, result == xzres_done ? stream.size() : 0);
  return result;
}

TEST(XzStream, DecodesWhatTheXzCommandWrites) {
  // The length leaves three bytes after the last whole ARM instruction, which the filter must pass
  // on unchanged. Blocks of 70001 bytes likewise leave a byte over, and each block starts the
  // filter anew.
  const Bytes code = code_like_bytes(300'003);
  const Bytes mixed = code + random_bytes(150'000) + code + Bytes(2'500'000, 0);
  const struct {
    Bytes data;
    Arguments options;
  } cases[] = {
      {code, {"--check=crc32", "--arm", "--lzma2=dict=32MiB"}},
      {code, {"--check=none"}},
      {code, {"--check=crc32", "--arm", "--lzma2", "--block-size=70001"}},
      {code, {"--check=none", "--arm", "--lzma2", "--block-size=70001", "--threads=2"}},  // sizes
      {mixed, {"--check=crc32", "--arm", "--lzma2"}},  // stored chunks, and chunks of 2 MiB
      {random_bytes(70'000), {"--check=crc32"}},
      {code, {"--check=crc32", "--lzma2=lc=0,lp=0,pb=0"}},
      {code, {"--check=crc32", "--lzma2=lc=4,lp=0,pb=4"}},
      {code, {"--check=crc32", "--lzma2=lc=0,lp=4,pb=1"}},
      {code, {"--check=crc32", "--lzma2=dict=4KiB"}},
      {{0xEB}, {"--check=crc32", "--arm", "--lzma2"}},
      {{}, {"--check=crc32"}},
  };
  for (const auto& [data, options] : cases) {
    SCOPED_TRACE(testing::PrintToString(options));
    const Unpacked unpacked = unpack(compress(data, options), data.size());
    EXPECT_EQ(unpacked.message, "");
    EXPECT_TRUE(unpacked.output == data);
  }
}

TEST(XzStream, NeverReadsPastTheFooter) {
  const Bytes data = code_like_bytes(500);
  const Bytes stream = compress(data, {"--check=none"});
  const DirtyArena arena;
  Bytes output(data.size());
  const Bytes exact(stream.begin(), stream.end());
  // The stated size exceeds the allocation by 100 bytes, so any read behind the footer is caught.
  // No message is due on success, hence the null callback.
  EXPECT_EQ(xz_unpack_buffer(exact.data(), exact.size() + 100, output.data(), nullptr, 500), 0);
  EXPECT_EQ(output, data);
}

TEST(XzStream, EachFailureHasItsMessage) {
  const Bytes data = code_like_bytes(1000);
  const Bytes stream = compress(data, {"--check=crc32"});
  EXPECT_EQ(unpack(stream, 999).message, corrupt);
  // One byte too little output stops all progress; the line above shows that the user is told of
  // corrupt data.
  EXPECT_EQ(result_code(stream, 999), xzres_stalled);
  EXPECT_EQ(unpack(data, 1000).message, not_xz);
  EXPECT_EQ(unpack(compress(data, {"--check=crc64"}), 1000).message, unsupported);
  EXPECT_EQ(unpack(compress(data, {"--check=crc32", "--x86", "--lzma2"}), 1000).message,
            unsupported);

  // Too small for the first, the second and the third record.
  for (const size_t arena_size : {size_t{100}, sizeof(xz_stream_state) + 4, size_t{20'000}}) {
    EXPECT_EQ(unpack(stream, 1000, arena_size).message, "XZ decompressor ran out of memory");
  }
}

TEST(XzStream, JudgesHandBuiltContainers) {
  // The fields begin with the block flags: the low two bits are the number of filters less one,
  // 0x40 announces a packed size and 0x80 an unpacked one. Size byte, padding and CRC are added
  // around them.
  const auto header = [](const Bytes& fields) {
    return [=](XzStream& s) { s.block_header = fields; };
  };
  // The records are the block count followed by an unpadded and an unpacked size for each block.
  // Two blocks allow a case whose sizes are wrong one by one yet right in total: 4 + 6 is 5 + 5.
  const auto index = [](const Bytes& records) {
    return [=](XzStream& s) {
      s.blocks = 2;
      s.index_records = records;
    };
  };
  const Bytes lzma2 = {0x21, 1, 0};
  // The unpadded size of 25 is a header of 12, data of 9 and a CRC32 of 4. The largest header has
  // 1019 bytes of fields, which with the size byte and its CRC make 1024. Cases with three bytes
  // of fields fill four with the size byte, so no padding follows and a decoder reading on would
  // meet the CRC.
  const struct {
    const char* name;
    std::function<void(XzStream&)> change;
    xz_result expected;
  } cases[] = {
      // The block has 9 bytes of LZMA2 data, 5 of output, and an unpadded size of 25.
      {"as built", [](XzStream&) {}, xzres_done},
      {"no blocks", [](XzStream& s) { s.blocks = 0; }, xzres_done},
      {"reserved stream flag", [](XzStream& s) { s.stream_flags[0] = 1; }, xzres_unsupported},
      {"check type 2", [](XzStream& s) { s.stream_flags[1] = 2; }, xzres_unsupported},
      {"largest header", header(Bytes{0} + lzma2 + Bytes(1015, 0)), xzres_done},
      {"header padding", header(Bytes{0} + lzma2 + Bytes{1}), xzres_unsupported},
      {"three filters", header(Bytes{0x02} + lzma2), xzres_unsupported},
      {"reserved block flag", header(Bytes{0x20} + lzma2), xzres_unsupported},
      {"both sizes", header(Bytes{0xC0, 9, 5} + lzma2), xzres_done},
      {"packed size low", header(Bytes{0x40, 8} + lzma2), xzres_corrupt},
      {"packed size high", header(Bytes{0x40, 10} + lzma2), xzres_corrupt},
      {"unpacked size low", header(Bytes{0x80, 4} + lzma2), xzres_corrupt},
      {"unpacked size high", header(Bytes{0x80, 6} + lzma2), xzres_corrupt},
      {"size in more bytes than it needs", header(Bytes{0x80, 0x85, 0} + lzma2), xzres_corrupt},
      {"size runs into the CRC", header({0x80, 0x85, 0x80}), xzres_corrupt},
      // Reaching the unknown filter behind a size shows that the size was accepted.
      {"size of nine bytes", header(Bytes{0x80} + Bytes(8, 0xFF) + Bytes{0x7F, 9, 9}),
       xzres_unsupported},
      {"size of ten bytes", header(Bytes{0x80} + Bytes(9, 0xFF) + Bytes{1, 9, 9}), xzres_corrupt},
      {"ARM filter alone", header({0, 0x07, 0}), xzres_unsupported},
      {"Thumb filter", header(Bytes{1, 0x08, 0} + lzma2), xzres_unsupported},
      {"ARM start offset", header(Bytes{1, 0x07, 4, 0, 0, 0, 0} + lzma2), xzres_unsupported},
      {"ARM filter cut short", header({0x41, 9, 0x07}), xzres_unsupported},
      {"LZMA2 filter cut short", header({0x40, 9, 0x21}), xzres_corrupt},
      {"LZMA2 property missing", header({0, 0x21, 1}), xzres_corrupt},
      {"LZMA2 property size", header({0, 0x21, 2, 0, 0}), xzres_unsupported},
      {"dictionary 39", header({0, 0x21, 1, 39}), xzres_done},
      {"dictionary 40", header({0, 0x21, 1, 40}), xzres_unsupported},
      {"block padding", [](XzStream& s) { s.block_padding = 1; }, xzres_corrupt},
      {"block check", [](XzStream& s) { s.data[0] ^= 1; }, xzres_corrupt},
      {"index as it should be", index({2, 25, 5, 25, 5}), xzres_done},
      {"index count", index({1, 25, 5}), xzres_corrupt},
      {"index unpadded size", index({2, 25, 5, 26, 5}), xzres_corrupt},
      {"index unpacked size", index({2, 25, 5, 25, 6}), xzres_corrupt},
      {"index right only in sum", index({2, 25, 4, 25, 6}), xzres_corrupt},
      {"index padding",
       [](XzStream& s) {
         // With one block the index is 4 bytes long and has no padding to spoil; with two it has 6
         // bytes and needs 2 more.
         s.blocks = 2;
         s.index_padding = 1;
       },
       xzres_corrupt},
      {"backward size", [](XzStream& s) { s.backward_size_error = 1; }, xzres_corrupt},
      {"footer check type", [](XzStream& s) { s.footer_flags = Bytes(2, 0); }, xzres_corrupt},
      {"footer reserved flag", [](XzStream& s) { s.footer_flags = Bytes(2, 1); }, xzres_corrupt},
  };
  for (const auto& [name, change, expected] : cases) {
    XzStream stream;
    change(stream);
    // The capacity of 10 holds the output of two blocks; cases with a single block leave half of
    // it unused.
    EXPECT_EQ(result_code(stream.bytes(), 10), expected) << name;
  }
}

// 700 bytes in blocks of 400 make two blocks, so damage can also strike a block that follows a
// good one, and the index has two records.
class DamagedStream : public testing::Test {
 protected:
  const Bytes data = code_like_bytes(700);
  const Bytes stream = compress(data, {"--check=crc32", "--arm", "--lzma2", "--block-size=400"});
};

TEST_F(DamagedStream, CutAnywhereIsCorrupt) {
  // The range includes the empty input and cuts inside the magic bytes. These too are corrupt:
  // not_xz takes a wrong byte, not a missing one.
  for (size_t length = 0; length < stream.size(); ++length) {
    EXPECT_EQ(unpack(slice(stream, 0, length), data.size()).message, corrupt) << length;
  }
}

TEST_F(DamagedStream, AnyFlippedBitIsRefusedOrHarmless) {
  size_t harmless = 0;
  for (size_t bit = 0; bit < stream.size() * 8; ++bit) {
    Bytes damaged = stream;
    // The remainder binds tighter than the shift, so bit 13 flips 0x20 in byte 1.
    damaged[bit / 8] ^= 1 << bit % 8;
    const Unpacked unpacked = unpack(damaged, data.size());
    if (unpacked.message.empty()) {
      ++harmless;
      EXPECT_EQ(unpacked.output, data) << bit;
    } else {
      // The first 48 bits are the six magic bytes. Flags damaged further on give corrupt rather
      // than unsupported, because the CRC over them is checked before their meaning.
      EXPECT_EQ(unpacked.message, bit < 48 ? not_xz : corrupt) << bit;
    }
  }
  // Counting the harmless flips keeps the test from passing if a check silently stops working.
  // Each of the two blocks contributes the eight bits of one byte.
  EXPECT_EQ(harmless, 2 * 8) << "only each block's first range-coder byte may have any value";
}

}  // namespace
