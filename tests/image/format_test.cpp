// The file as loaders read it, with no help from its symbols.
#include "lib/bytes.h"
#include "tests/support/fixtures.h"

namespace {

class ImageFormat : public testing::Test {
 protected:
  [[nodiscard]] uint32_t word(uint32_t offset) const { return load_le<uint32_t>(&file.at(offset)); }

  const Bytes payload = make_payload(code_like_bytes(5001));
  const BootImage image{payload, 0x38F68};
  const Bytes& file = image.bytes();
  const uint32_t size = file.size();
};

TEST_F(ImageFormat, BootHeaderAndExtensionTable) {
  const uint32_t table = word(0x38);
  const uint32_t nop = 0xE1A00000;
  EXPECT_EQ(slice(file, 0, 0x40),
            le_words({0xE2255A4D, 0xE2255A4D, nop, nop, nop, nop, nop, nop, 0xEA0003F6, 0x016F2818,
                      0, size, 0x04030201, 0x45454545, table, 0x40}));

  const uint32_t size_word = word(table + 8);
  EXPECT_EQ(table % 4, 0);
  EXPECT_EQ(slice(file, table, 28),
            le_words({6, 0x54574244, size_word, 0x38F68, 0x8000, 0x10000, 0}));
  EXPECT_EQ(word(size_word), 5001);
  EXPECT_EQ(slice(file, size_word + 4 - payload.size(), payload.size()), payload);

  const uint32_t zero_fill = -(size_word + 4) % 0x1000;
  EXPECT_EQ(slice(file, size_word + 4, zero_fill), Bytes(zero_fill, 0));
  EXPECT_EQ(size, size_word + 4 + zero_fill + 0x200);
}

TEST_F(ImageFormat, PeHeader) {
  const uint32_t data = size - 0x200;
  const uint32_t code_size = data - 0x1000;
  const uint32_t data_size = 0x12000;  // 0x200 stored, 1040 of variables, stack and arena, rounded
  const Bytes expected =
      bytes_of({"PE\0\0", 4}) + le_words({0x000201C2, 0, 0, 0, 0x03060090}) +
      le_words({0x1402010B, code_size, data_size, 0, image["firmware_entry"], 0x1000, data}) +
      le_words({0, 0x1000, 0x200, 0, 1, 0, 0, data + data_size, 0x1000, 0, 10, 0, 0, 0, 0, 0, 6}) +
      Bytes(48, 0) +  //
      bytes_of({".text\0\0\0", 8}) +
      le_words({code_size, 0x1000, code_size, 0x1000, 0, 0, 0, 0x60000020}) +
      bytes_of({".data\0\0\0", 8}) + le_words({data_size, data, 0x200, data, 0, 0, 0, 0xC0000040}) +
      le_words({0xE320F000, 0xE320F000}) + Bytes(0x1000 - 0x140, 0);
  EXPECT_EQ(slice(file, 0x40, 0x1000 - 0x40), expected);
  EXPECT_LE(image["stack_top"] + 0x10000, data + data_size);
}

}  // namespace
