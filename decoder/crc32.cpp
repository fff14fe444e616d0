#include "decoder/crc32.h"

#include <iterator>

uint32_t crc_byte_table[256];

void crc_byte_table_build() {
  constexpr uint32_t reflected_polynomial = 0xEDB88320;
  for (uint32_t byte = 0; byte < std::size(crc_byte_table); ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ ((crc & 1) != 0 ? reflected_polynomial : 0);
    }
    crc_byte_table[byte] = crc;
  }
}

uint32_t crc32_update(const uint8_t* bytes, uint32_t length, uint32_t previous) {
  constexpr uint32_t batch = 8;  // the loop's own instructions are paid once for so many bytes

  uint32_t crc = ~previous;
  const auto add = [&crc](uint8_t byte) { crc = crc_byte_table[(crc ^ byte) & 0xFF] ^ (crc >> 8); };
  for (; length >= batch; length -= batch, bytes += batch) {
#pragma GCC unroll 8
    for (uint32_t i = 0; i < batch; ++i) {
      add(bytes[i]);
    }
  }
  for (; length > 0; --length) {
    add(*bytes++);
  }
  return ~crc;
}
