// Each stage returns xzres_done once it has read its part of the stream and named the next stage.
#include "decoder/xz_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "decoder/arena.h"
#include "decoder/crc32.h"
#include "lib/bytes.h"

static_assert(sizeof(xz_stream_state) + sizeof(branch_filter_state) + sizeof(lzma2_chunk_decoder) <=
                  29'720,
              "the decoder's records have outgrown their share of the arena");

namespace {

constexpr uint8_t header_magic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr uint8_t footer_magic[] = {'Y', 'Z'};
constexpr uint32_t header_and_footer_size = 12;
constexpr uint32_t stream_flags_size = 2;
constexpr uint32_t crc_size = 4;
constexpr uint8_t index_indicator = 0x00;
constexpr uint8_t lzma2_filter_id = 0x21;
constexpr uint64_t size_absent = UINT64_MAX;

enum block_flag : uint8_t {
  block_has_two_filters = 0x01,
  block_flags_unsupported = 0x3E,  // reserved bits, and more than two filters
  block_has_packed_size = 0x40,
  block_has_unpacked_size = 0x80,
};

// Lets a stage end with `return go_to(...)`: the xzres_done that it yields keeps run_stages
// looping, now on the new stage.
xz_result go_to(xz_stream_state& s, xz_stage next) {
  s.stage = next;
  return xzres_done;
}

bool crc_matches(const uint8_t* bytes, uint32_t size, const uint8_t* stored_crc) {
  return crc32_update(bytes, size, 0) == load_le<uint32_t>(stored_crc);
}

// Closes one block or index record. The CRC makes the order and the single sizes count too.
void seal_digest_entry(size_digest& digest) {
  // The old digest_crc is fed in twice, as the seed and as part of the record's own bytes, and is
  // read before it is replaced. Swapping two blocks leaves both sums as they were but changes this
  // chain, so blocks and index records must be sealed at the same point: after both sums have been
  // added.
  digest.digest_crc =
      crc32_update(reinterpret_cast<const uint8_t*>(&digest), sizeof(digest), digest.digest_crc);
}

// Copies what the input offers and returns false until hbuf_size bytes are there, keeping its
// progress in hbuf_pos. On success hbuf_pos goes back to 0, so that parsing, or the next fill,
// starts at the front. The caller must have set hbuf_size, at most 1024.
bool fill_header_buffer(xz_stream_state& s, unpack_io& io) {
  const uint32_t count = std::min(io.input_left(), s.hbuf_size - s.hbuf_pos);
  memcpy(s.hbuf + s.hbuf_pos, io.next_input(), count);
  io.input_cursor += count;
  s.hbuf_pos += count;
  if (s.hbuf_pos != s.hbuf_size) {
    return false;
  }
  s.hbuf_pos = 0;
  return true;
}

// Reads into mbi_value: seven bits a byte, lowest first, in at most nine bytes, and in no more
// than it needs.
xz_result read_multibyte_int(xz_stream_state& s, const uint8_t* bytes, uint32_t& position,
                             uint32_t size) {
  constexpr uint8_t more_follows = 0x80;
  // A shift of 0 marks the start of a number, so bit_shift must be 0 when a new one begins. The
  // bytes 0xAC 0x02 give 0x2C, then 2 << 7 on top: 44 + 256 = 300.
  if (s.bit_shift == 0) {
    s.mbi_value = 0;
  }
  while (position < size) {
    const uint8_t byte = bytes[position++];
    s.mbi_value |= static_cast<uint64_t>(byte & ~more_follows) << s.bit_shift;
    if ((byte & more_follows) == 0) {
      // A last byte of 0 after others adds nothing, so the number was longer than needed: 0x80
      // 0x00 is refused, while a lone 0x00 is a valid zero.
      if (byte == 0 && s.bit_shift != 0) {
        return xzres_corrupt;
      }
      s.bit_shift = 0;
      return xzres_done;
    }
    s.bit_shift += 7;
    // The ninth byte is placed at shift 56. If it too announces another, the shift reaches 63 and
    // the number is refused; accepted values therefore stay below 2^63 and cannot be mistaken for
    // size_absent.
    if (s.bit_shift == 63) {
      return xzres_corrupt;
    }
  }
  return xzres_pending;
}

// With no input left nothing is consumed, so the same byte can be asked for again. A byte that
// differs is consumed all the same.
xz_result expect_byte(unpack_io& io, uint8_t expected) {
  if (io.input_left() == 0) {
    return xzres_pending;
  }
  return io.take_byte() == expected ? xzres_done : xzres_corrupt;
}

// Compares the CRC stored next in the input with running_crc, which then starts anew.
xz_result expect_running_crc(xz_stream_state& s, unpack_io& io) {
  // The stored CRC is little-endian: a running_crc of 0x11223344 expects 44, 33, 22, 11. bit_shift
  // is shared with read_multibyte_int, which takes a nonzero value for a half-read number, hence
  // the reset to 0 at the end.
  for (; s.bit_shift < 32; s.bit_shift += 8) {
    const auto expected = static_cast<uint8_t>(s.running_crc >> s.bit_shift);
    if (const xz_result result = expect_byte(io, expected); result != xzres_done) {
      return result;
    }
  }
  s.running_crc = 0;
  s.bit_shift = 0;
  return xzres_done;
}

xz_result read_stream_header(xz_stream_state& s, unpack_io& io) {
  if (!fill_header_buffer(s, io)) {
    return xzres_pending;
  }
  // The magic is tested before the CRC, so that input of another format gets its own result and
  // not xzres_corrupt. The flags are judged after the CRC, so that a damaged flag counts as
  // corrupt and not as unsupported.
  if (memcmp(s.hbuf, header_magic, sizeof(header_magic)) != 0) {
    return xzres_not_xz;
  }
  const uint8_t* flags = s.hbuf + sizeof(header_magic);
  if (!crc_matches(flags, stream_flags_size, flags + stream_flags_size)) {
    return xzres_corrupt;
  }
  if (flags[0] != 0 || flags[1] > check_crc32) {
    return xzres_unsupported;
  }
  s.check_kind = static_cast<xz_check>(flags[1]);
  return go_to(s, stage_block_or_index);
}

xz_result choose_block_or_index(xz_stream_state& s, unpack_io& io) {
  if (io.input_left() == 0) {
    return xzres_pending;
  }
  // The byte is only peeked at. A block's header size is part of the header that its CRC covers,
  // so fill_header_buffer must still find it in the input.
  const uint8_t first = *io.next_input();
  if (first == index_indicator) {
    // The mark is set before the cursor moves on, so the indicator byte counts towards the index's
    // size, padding and CRC.
    s.input_mark = io.input_cursor++;
    return go_to(s, stage_index_records);
  }
  // The size byte counts words less one: 2 means 12 bytes, and the largest, 255, means 1024, which
  // just fills hbuf. hdr_size keeps the full length for the digest, while hbuf_size is later cut
  // by the CRC.
  s.hdr_size = (first + 1) * 4;
  s.hbuf_size = s.hdr_size;
  s.hbuf_pos = 0;
  return go_to(s, stage_block_header);
}

// During parsing hbuf_size already excludes the CRC, so this counts the fields and padding still
// unread. take_header_byte checks nothing itself; its callers must know that a byte is left.
uint32_t header_bytes_left(const xz_stream_state& s) { return s.hbuf_size - s.hbuf_pos; }
uint8_t take_header_byte(xz_stream_state& s) { return s.hbuf[s.hbuf_pos++]; }

// Leaves one of a block header's optional sizes in mbi_value.
bool parse_optional_size(xz_stream_state& s, bool present) {
  // An absent size stays at the largest value, which also serves as a limit that no block exceeds.
  // For a present one read_multibyte_int clears the value first; a number that runs into the
  // header's end comes back as pending and counts as a failure here.
  s.mbi_value = size_absent;
  return !present || read_multibyte_int(s, s.hbuf, s.hbuf_pos, s.hbuf_size) == xzres_done;
}

// Accepts the ARM filter without properties. Its record is set up afresh, so stream_pos starts at
// 0 in each block that uses the filter.
bool parse_branch_filter(xz_stream_state& s) {
  if (header_bytes_left(s) < 2 || take_header_byte(s) != arm_filter_id) {
    return false;
  }
  *s.branch = {.filter_id = arm_filter_id, .last_result = xzres_pending, .stream_pos = 0};
  const uint8_t property_size = take_header_byte(s);
  return property_size == 0;
}

// Missing bytes mean a corrupt header, unknown values an unsupported one. Ids are read as single
// bytes: a longer one starts with its top bit set, so it differs from lzma2_filter_id and is
// refused as well.
xz_result parse_lzma2_filter(xz_stream_state& s) {
  if (header_bytes_left(s) < 2) {
    return xzres_corrupt;
  }
  const uint8_t filter_id = take_header_byte(s);
  const uint8_t property_size = take_header_byte(s);
  if (filter_id != lzma2_filter_id || property_size != 1) {
    return xzres_unsupported;
  }
  if (header_bytes_left(s) < 1) {
    return xzres_corrupt;
  }
  const uint8_t dictionary_property = take_header_byte(s);
  if (dictionary_property > max_dictionary_property) {
    return xzres_unsupported;
  }
  lzma2_block_reset(*s.lzma2, dictionary_property);
  return xzres_done;
}

xz_result parse_block_header(xz_stream_state& s) {
  // The fields have a fixed order: flags, packed size, unpacked size, filters, zero padding. Each
  // step leaves hbuf_pos where the next one starts, so none can be moved.
  s.hbuf_pos = 1;  // past the header's size
  const uint8_t flags = take_header_byte(s);
  if ((flags & block_flags_unsupported) != 0) {
    return xzres_unsupported;
  }

  if (!parse_optional_size(s, (flags & block_has_packed_size) != 0)) {
    return xzres_corrupt;
  }
  s.hdr_packed_size = s.mbi_value;
  if (!parse_optional_size(s, (flags & block_has_unpacked_size) != 0)) {
    return xzres_corrupt;
  }
  s.hdr_unpacked_size = s.mbi_value;

  s.branch_on = (flags & block_has_two_filters) != 0;
  if (s.branch_on && !parse_branch_filter(s)) {
    return xzres_unsupported;
  }
  if (const xz_result result = parse_lzma2_filter(s); result != xzres_done) {
    return result;
  }

  // The CRC has already matched, so a nonzero byte here is taken for a field that this decoder
  // does not know, not for damage.
  while (header_bytes_left(s) > 0) {
    if (take_header_byte(s) != 0) {
      return xzres_unsupported;
    }
  }
  return xzres_done;
}

xz_result read_block_header(xz_stream_state& s, unpack_io& io) {
  if (!fill_header_buffer(s, io)) {
    return xzres_pending;
  }
  // From here on hbuf_size covers the header without its CRC, which keeps parse_block_header from
  // reading the CRC as fields or padding.
  s.hbuf_size -= crc_size;
  if (!crc_matches(s.hbuf, s.hbuf_size, s.hbuf + s.hbuf_size)) {
    return xzres_corrupt;
  }
  if (const xz_result result = parse_block_header(s); result != xzres_done) {
    return result;
  }
  // The footer is read into the same buffer, and read_index_crc sets hbuf_size but not hbuf_pos.
  // Without this reset the footer after the last block would be filled in from the wrong place.
  s.hbuf_pos = 0;
  s.blk_packed = 0;
  s.blk_unpacked = 0;
  return go_to(s, stage_block_data);
}

// The output is also the dictionary, so the filter must wait until the whole block is decoded.
xz_result branch_filter_step(xz_stream_state& s, unpack_io& io) {
  branch_filter_state& filter = *s.branch;
  const uint32_t start = io.output_cursor;
  filter.last_result = lzma2_decode_chunks(*s.lzma2, io);
  // A result other than xzres_done ends the whole call, so a block that succeeds was decoded in
  // one go and `start` is its first byte.
  if (filter.last_result == xzres_done) {
    filter.stream_pos += arm_branch_unfilter(filter, io.output + start, io.output_cursor - start);
  }
  return filter.last_result;
}

bool is_as_announced(uint64_t size, uint64_t announced) {
  return announced == size_absent || size == announced;
}

xz_result read_block_data(xz_stream_state& s, unpack_io& io) {
  s.input_mark = io.input_cursor;
  s.output_mark = io.output_cursor;
  const xz_result result =
      s.branch_on ? branch_filter_step(s, io) : lzma2_decode_chunks(*s.lzma2, io);

  const uint32_t produced = io.output_cursor - s.output_mark;
  s.blk_packed += io.input_cursor - s.input_mark;
  s.blk_unpacked += produced;
  // An absent size is the largest value, so this test cannot fail for it. Exceeding an announced
  // size is corrupt whatever the decoder returned; falling short can be judged only once the block
  // is complete, further down.
  if (s.blk_packed > s.hdr_packed_size || s.blk_unpacked > s.hdr_unpacked_size) {
    return xzres_corrupt;
  }
  if (s.check_kind == check_crc32) {
    // The CRC is taken after the branch filter has run, over the final bytes. With check_none
    // running_crc stays 0, as the index needs it.
    s.running_crc = crc32_update(io.output + s.output_mark, produced, s.running_crc);
  }
  if (result != xzres_done) {
    return result;
  }
  if (!is_as_announced(s.blk_packed, s.hdr_packed_size) ||
      !is_as_announced(s.blk_unpacked, s.hdr_unpacked_size)) {
    return xzres_corrupt;
  }

  const uint32_t check_size = s.check_kind == check_crc32 ? crc_size : 0;
  // The unpadded size is header, packed data and check: 12 + 101 + 4 = 117. It must be summed
  // before read_block_padding, which counts blk_packed up to a multiple of four.
  s.blk_digest.unpadded_sum += s.hdr_size + s.blk_packed + check_size;
  s.blk_digest.unpacked_sum += s.blk_unpacked;
  seal_digest_entry(s.blk_digest);
  ++s.blk_count;
  return go_to(s, stage_block_padding);
}

xz_result read_block_padding(xz_stream_state& s, unpack_io& io) {
  // The header is a multiple of four long, so the packed size alone decides the padding: after 101
  // bytes three zeros follow.
  for (; s.blk_packed % 4 != 0; ++s.blk_packed) {
    if (const xz_result result = expect_byte(io, 0); result != xzres_done) {
      return result;
    }
  }
  return go_to(s, stage_block_check);
}

xz_result read_block_check(xz_stream_state& s, unpack_io& io) {
  const xz_result result = s.check_kind == check_crc32 ? expect_running_crc(s, io) : xzres_done;
  return result == xzres_done ? go_to(s, stage_block_or_index) : result;
}

void index_account_bytes(xz_stream_state& s, const unpack_io& io) {
  // Covers everything since the indicator byte and leaves input_mark in place, so a second call
  // would count the same bytes twice.
  const uint32_t count = io.input_cursor - s.input_mark;
  s.idx_size += count;
  s.running_crc = crc32_update(io.input + s.input_mark, count, s.running_crc);
}

xz_result read_index_records(xz_stream_state& s, unpack_io& io) {
  // The test comes last because idx_count is still 0 before the record count has been read. If
  // that count is 0 too, the loop ends at once and no record is expected.
  do {
    const xz_result result = read_multibyte_int(s, io.input, io.input_cursor, io.input_length);
    if (result != xzres_done) {
      return result;
    }
    switch (s.idx_stage) {
      case index_record_count:
        // Checking the count first bounds the loop by the number of blocks really decoded.
        if (s.mbi_value != s.blk_count) {
          return xzres_corrupt;
        }
        s.idx_count = s.mbi_value;
        s.idx_stage = index_unpadded_size;
        break;
      case index_unpadded_size:
        s.idx_digest.unpadded_sum += s.mbi_value;
        s.idx_stage = index_unpacked_size;
        break;
      case index_unpacked_size:
        s.idx_digest.unpacked_sum += s.mbi_value;
        seal_digest_entry(s.idx_digest);
        --s.idx_count;
        s.idx_stage = index_unpadded_size;
        break;
    }
  } while (s.idx_count > 0);
  return go_to(s, stage_index_padding);
}

xz_result read_index_padding(xz_stream_state& s, unpack_io& io) {
  while ((io.input_cursor - s.input_mark) % 4 != 0) {
    if (const xz_result result = expect_byte(io, 0); result != xzres_done) {
      return result;
    }
  }
  index_account_bytes(s, io);
  // Both digests start as zeros and are sealed record by record, so equal bytes mean the same
  // sizes in the same order, short of a CRC collision.
  const bool agree = memcmp(&s.blk_digest, &s.idx_digest, sizeof(size_digest)) == 0;
  return agree ? go_to(s, stage_index_crc) : xzres_corrupt;
}

xz_result read_index_crc(xz_stream_state& s, unpack_io& io) {
  if (const xz_result result = expect_running_crc(s, io); result != xzres_done) {
    return result;
  }
  s.hbuf_size = header_and_footer_size;
  return go_to(s, stage_stream_footer);
}

xz_result read_stream_footer(xz_stream_state& s, unpack_io& io) {
  if (!fill_header_buffer(s, io)) {
    return xzres_pending;
  }
  // The footer holds its CRC, the backward size, the flags and the magic: 4 + 4 + 2 + 2 bytes. The
  // CRC covers the six in the middle, and the flags must repeat the header's. An index of 8 bytes
  // plus its CRC makes three words, stored as 2, which is 8 / 4.
  const uint8_t* backward_size = s.hbuf + crc_size;
  const uint8_t* flags = backward_size + sizeof(uint32_t);
  const uint8_t* magic = flags + stream_flags_size;
  // The backward size counts the index's words less one, and idx_size lacks just one: the CRC.
  const bool valid = memcmp(magic, footer_magic, sizeof(footer_magic)) == 0 &&
                     crc_matches(backward_size, sizeof(uint32_t) + stream_flags_size, s.hbuf) &&
                     s.idx_size / 4 == load_le<uint32_t>(backward_size) && flags[0] == 0 &&
                     flags[1] == s.check_kind;
  return valid ? xzres_done : xzres_corrupt;
}

xz_result run_stages(xz_stream_state& s, unpack_io& io) {
  xz_result result = xzres_done;
  // Here xzres_done means "go on to the next stage". The footer names no successor, so it returns
  // directly; otherwise it would be run again.
  while (result == xzres_done) {
    // clang-format off
    switch (s.stage) {
      case stage_stream_header:  result = read_stream_header(s, io); break;
      case stage_block_or_index: result = choose_block_or_index(s, io); break;
      case stage_block_header:   result = read_block_header(s, io); break;
      case stage_block_data:     result = read_block_data(s, io); break;
      case stage_block_padding:  result = read_block_padding(s, io); break;
      case stage_block_check:    result = read_block_check(s, io); break;
      case stage_index_records:  result = read_index_records(s, io); break;
      case stage_index_padding:  result = read_index_padding(s, io); break;
      case stage_index_crc:      result = read_index_crc(s, io); break;
      case stage_stream_footer:  return read_stream_footer(s, io);
    }
    // clang-format on
  }
  return result;
}

// Everything that counts or sums lies before hbuf, and starts at 0.
void xz_stream_clear(xz_stream_state& s) {
  // The pointers to the other two records lie behind hbuf and must stay there, or this would wipe
  // them. branch_on is not cleared either, but each block header sets it before it is used.
  memset(&s, 0, offsetof(xz_stream_state, hbuf));
  s.stage = stage_stream_header;
  s.hbuf_size = header_and_footer_size;
}

}  // namespace

xz_stream_state* xz_decoder_create() {
  auto* state = arena_alloc_record<xz_stream_state>();
  if (state == nullptr) {
    return nullptr;
  }
  // Each refusal gives back what has been taken so far, so the caller has nothing to release after
  // a null.
  state->branch = arena_alloc_record<branch_filter_state>();
  if (state->branch == nullptr) {
    arena_release(state);
    return nullptr;
  }
  state->lzma2 = arena_alloc_record<lzma2_chunk_decoder>();
  if (state->lzma2 == nullptr) {
    arena_release(state->branch);
    arena_release(state);
    return nullptr;
  }
  xz_stream_clear(*state);
  return state;
}

void xz_decoder_release(xz_stream_state* state) {
  // The record that holds the two pointers goes last, since they are read from it. `state` must
  // not be null.
  arena_release(state->lzma2);
  arena_release(state->branch);
  arena_release(state);
}

xz_result advance_xz_stream(xz_stream_state& state, unpack_io& io) {
  xz_stream_clear(state);
  state.input_mark = io.input_cursor;

  // Restoring this copy puts the cursors back, but bytes already written to the output remain
  // there.
  const unpack_io at_entry = io;
  xz_result result = run_stages(state, io);
  if (result == xzres_pending) {  // no more input or output space will ever come
    // Waiting with no input left means that the stream was cut off. With input left, it is put
    // down to a full output.
    result = io.input_left() == 0 ? xzres_corrupt : xzres_stalled;
  }
  if (result != xzres_done) {
    io = at_entry;
  }
  return result;
}
