// Builds .xz streams field by field, to reach what the xz command never writes.
#pragma once

#include <optional>

#include "tests/support/fixtures.h"

Bytes multibyte(uint64_t value);

// An LZMA2 chunk of stored bytes.
Bytes stored_chunk(uint8_t control, const Bytes& data);

// As it stands, a valid stream of one block that holds "hello". The CRCs follow whatever a test
// changes, so that the change itself is what the decoder meets.
struct XzStream {
  Bytes data = bytes_of("hello");

  Bytes stream_flags = {0, 1};
  Bytes block_header = {0x00, 0x21, 0x01, 0x00};  // from its flags on; padded with zeros
  Bytes lzma2 = stored_chunk(1, data) + Bytes{0};
  uint8_t block_padding = 0;
  int blocks = 1;
  std::optional<Bytes> index_records;  // from their count on
  uint8_t index_padding = 0;
  int backward_size_error = 0;
  std::optional<Bytes> footer_flags;

  [[nodiscard]] Bytes bytes() const;
};
