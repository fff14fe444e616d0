/*
 * Assembles an .xz stream from the fields of XzStream: header, blocks, index, footer. Sizes and
 * CRCs are computed from the fields as they are at the call, so an altered field stays the only
 * oddity. The override fields replace or shift a computed value before its CRC is taken.
 */
#include "tests/support/xz_builder.h"

namespace {

// Bit by bit, so that it shares nothing with the decoder's.
Bytes crc_of(const Bytes& bytes) {
  uint32_t crc = UINT32_MAX;
  for (const uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The bit shifted out decides whether the polynomial is mixed in.
      crc = crc >> 1 ^ (crc & 1) * 0xEDB88320;
    }
  }
  return le32(~crc);
}

Bytes with_crc(const Bytes& bytes) { return bytes + crc_of(bytes); }

Bytes padded(Bytes bytes, uint8_t filler) {
  bytes.resize((bytes.size() + 3) / 4 * 4, filler);
  return bytes;
}

}  // namespace

Bytes multibyte(uint64_t value) {
  Bytes bytes;
  // Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes AC 02.
  for (; value >= 0x80; value >>= 7) {
    bytes.push_back(value | 0x80);
  }
  bytes.push_back(value);
  return bytes;
}

Bytes stored_chunk(uint8_t control, const Bytes& data) {
  // The chunk stores its size less one, high byte first: 5 bytes give 00 04. So `data` must hold 1
  // to 65536 bytes.
  const Bytes size = le16(data.size() - 1);
  return Bytes{control, size[1], size[0]} + data;
}

Bytes XzStream::bytes() const {
  Bytes header = padded(Bytes{0} + block_header, 0);
  // The size byte is covered by the CRC, so it comes first. Five bytes pad to 8 and store 2; with
  // the CRC the header is (2 + 1) * 4 = 12.
  header[0] = header.size() / 4;
  header = with_crc(header);
  const Bytes check = stream_flags[1] == 1 ? crc_of(data) : Bytes{};

  Bytes stream = Bytes{0xFD, '7', 'z', 'X', 'Z', 0} + with_crc(stream_flags);
  Bytes records = multibyte(blocks);
  for (int i = 0; i < blocks; ++i) {
    append(stream, header + padded(lzma2, block_padding) + check);
    // The index records the size without block padding: 12 + 9 + 4 = 25 for the default block.
    append(records,
           multibyte(header.size() + lzma2.size() + check.size()) + multibyte(data.size()));
  }

  const Bytes index = with_crc(padded(Bytes{0} + index_records.value_or(records), index_padding));
  const Bytes footer =
      le32(index.size() / 4 - 1 + backward_size_error) + footer_flags.value_or(stream_flags);
  return stream + index + crc_of(footer) + footer + bytes_of("YZ");
}
