// Each stage returns xzres_done when decoding can go on, and is entered with at least one byte of
// input left. Only chunk_lzma_data may find none, because its data may all be in the carry.
#include "decoder/lzma2.h"

#include <algorithm>
#include <cstring>

#include "decoder/lzma.h"

namespace {

// Control bytes. From control_lzma on, each value starts a range, and resets all that the one
// before it does.
enum : uint8_t {
  control_end = 0x00,
  control_stored_new_window = 0x01,
  control_stored = 0x02,
  control_lzma = 0x80,
  control_lzma_new_model = 0xA0,
  control_lzma_new_properties = 0xC0,
  control_lzma_new_window = 0xE0,
};
constexpr uint8_t control_size_mask = 0x1F;

constexpr uint32_t max_carry_data = sizeof(lzma2_chunk_decoder::carry) - max_symbol_input;

xz_result go_to(lzma2_chunk_decoder& d, lzma2_stage next) {
  d.chunk_stage = next;
  return xzres_done;
}

void reset_window(lzma2_chunk_decoder& d, const unpack_io& io) {
  auto& window = d.lz_window;
  window.base = io.output + io.output_cursor;
  window.end = io.output_left();
  window.flushed = 0;
  window.pos = 0;
  window.filled = 0;
  window.stop = 0;
  d.window_reset_due = false;
}

// The bytes are in the output already; this only accounts for them. Returns how many are new.
uint32_t flush_window(lzma2_chunk_decoder& d, unpack_io& io) {
  auto& window = d.lz_window;
  const uint32_t produced = window.pos - window.flushed;
  window.flushed = window.pos;
  io.output_cursor += produced;
  return produced;
}

void restart_lzma(lzma2_chunk_decoder& d) {
  reset_lzma_model(d);
  reset_range_decoder(d);
}

xz_result begin_lzma_chunk(lzma2_chunk_decoder& d, uint8_t control) {
  d.unpacked_left = (control & control_size_mask) << 16;
  if (control >= control_lzma_new_properties) {
    d.properties_due = false;
    d.stage_after_sizes = chunk_properties;
    return go_to(d, chunk_usize_high);
  }
  if (d.properties_due) {
    return xzres_corrupt;
  }
  if (control >= control_lzma_new_model) {
    restart_lzma(d);
  }
  d.stage_after_sizes = chunk_rc_init;
  return go_to(d, chunk_usize_high);
}

xz_result begin_chunk(lzma2_chunk_decoder& d, unpack_io& io) {
  const uint8_t control = io.take_byte();
  if (control == control_stored_new_window || control >= control_lzma_new_window) {
    reset_window(d, io);
    d.properties_due = true;
  } else if (d.window_reset_due) {
    return xzres_corrupt;
  }

  if (control >= control_lzma) {
    return begin_lzma_chunk(d, control);
  }
  if (control > control_stored) {
    return xzres_corrupt;
  }
  d.stage_after_sizes = chunk_stored_copy;
  return go_to(d, chunk_csize_high);
}

xz_result start_range_decoder(lzma2_chunk_decoder& d, unpack_io& io) {
  if (d.packed_left < range_start_bytes) {
    return xzres_corrupt;
  }
  for (auto& rc = d.range_decoder; rc.init_pending > 0; --rc.init_pending) {
    if (io.input_left() == 0) {
      return xzres_pending;
    }
    rc.code = rc.code << 8 | io.take_byte();
  }
  d.packed_left -= range_start_bytes;
  return go_to(d, chunk_lzma_data);
}

// The byte is (pb * 5 + lp) * 9 + lc. Subtracting keeps the division helpers off the boot path.
xz_result read_properties(lzma2_chunk_decoder& d, unpack_io& io) {
  uint32_t lc = io.take_byte();
  uint32_t lp = 0;
  uint32_t pb = 0;
  for (; lc >= 45; lc -= 45) {
    ++pb;
  }
  for (; lc >= 9; lc -= 9) {
    ++lp;
  }
  if (pb > 4 || lc + lp > 4) {
    return xzres_corrupt;
  }
  d.lc = lc;
  d.lp_mask = (1 << lp) - 1;
  d.pb_mask = (1 << pb) - 1;
  restart_lzma(d);
  d.chunk_stage = chunk_rc_init;
  return start_range_decoder(d, io);
}

// Decodes from `src`, of which `available` bytes from `start` on belong to the chunk. Fails on a
// bad distance and when the symbols needed more than those.
bool run_symbol_decoder(lzma2_chunk_decoder& d, const uint8_t* src, uint32_t start, uint32_t limit,
                        uint32_t available) {
  auto& rc = d.range_decoder;
  rc.src = src;
  rc.src_pos = start;
  rc.src_limit = limit;
  if (!lzma_decode_symbols(d) || rc.src_pos - start > available) {
    return false;
  }
  d.packed_left -= rc.src_pos - start;
  return true;
}

bool in_place_pass(lzma2_chunk_decoder& d, unpack_io& io) {
  const uint32_t limit =
      io.input_cursor + std::min(d.packed_left, io.input_left() - max_symbol_input);
  if (!run_symbol_decoder(d, io.input, io.input_cursor, limit, d.packed_left)) {
    return false;
  }
  io.input_cursor = d.range_decoder.src_pos;
  return true;
}

// Tops the carry up from the input and decodes from it. Input counts as taken only once it has
// been decoded, or when there is too little of it to decode anything.
bool carry_pass(lzma2_chunk_decoder& d, unpack_io& io) {
  const uint32_t held = d.carry_size;
  const uint32_t added = std::min(std::min(max_carry_data, d.packed_left) - held, io.input_left());
  const uint32_t total = held + added;
  memcpy(d.carry + held, io.next_input(), added);

  uint32_t limit = total;
  if (total == d.packed_left) {
    memset(d.carry + total, 0, sizeof(d.carry) - total);
  } else if (total >= max_symbol_input) {
    limit = total - max_symbol_input;
  } else {
    d.carry_size = total;
    io.input_cursor += added;
    return true;
  }
  if (!run_symbol_decoder(d, d.carry, 0, limit, total)) {
    return false;
  }

  const uint32_t used = d.range_decoder.src_pos;
  if (used < held) {
    d.carry_size = held - used;
    memmove(d.carry, d.carry + used, d.carry_size);
  } else {
    d.carry_size = 0;
    io.input_cursor += used - held;
  }
  return true;
}

// Drains the carry, decodes in place while that is safe, and moves what is then left to the carry.
bool decode_available_input(lzma2_chunk_decoder& d, unpack_io& io) {
  if (d.carry_size > 0 || d.packed_left == 0) {
    if (!carry_pass(d, io)) {
      return false;
    }
    if (d.carry_size > 0) {
      return true;
    }
  }
  if (io.input_left() >= max_symbol_input && !in_place_pass(d, io)) {
    return false;
  }
  if (io.input_left() < max_symbol_input) {
    d.carry_size = std::min(io.input_left(), d.packed_left);
    memcpy(d.carry, io.next_input(), d.carry_size);
    io.input_cursor += d.carry_size;
  }
  return true;
}

xz_result decode_lzma_data(lzma2_chunk_decoder& d, unpack_io& io) {
  auto& window = d.lz_window;
  window.stop = window.pos + std::min(window.end - window.pos, d.unpacked_left);
  if (!decode_available_input(d, io)) {
    return xzres_corrupt;
  }
  d.unpacked_left -= flush_window(d, io);

  if (d.unpacked_left > 0) {
    const bool starved = io.input_left() == 0 && d.carry_size < d.packed_left;
    return starved || io.output_left() == 0 ? xzres_pending : xzres_done;
  }
  if (d.packed_left != 0 || d.pending_len != 0 || d.range_decoder.code != 0) {
    return xzres_corrupt;
  }
  reset_range_decoder(d);
  return go_to(d, chunk_control);
}

xz_result copy_stored_data(lzma2_chunk_decoder& d, unpack_io& io) {
  auto& window = d.lz_window;
  const uint32_t count =
      std::min(window.end - window.pos, std::min(d.packed_left, io.input_left()));
  if (count == 0) {
    return xzres_pending;
  }
  memmove(window.base + window.pos, io.next_input(), count);
  io.input_cursor += count;
  window.pos += count;
  window.filled = window.pos;
  d.packed_left -= flush_window(d, io);
  return d.packed_left == 0 ? go_to(d, chunk_control) : xzres_pending;
}

// Sizes are big-endian and stored less one.
xz_result run_stage(lzma2_chunk_decoder& d, unpack_io& io) {
  switch (d.chunk_stage) {
    case chunk_control:
      return begin_chunk(d, io);
    case chunk_usize_high:
      d.unpacked_left += io.take_byte() << 8;
      return go_to(d, chunk_usize_low);
    case chunk_usize_low:
      d.unpacked_left += io.take_byte() + 1;
      return go_to(d, chunk_csize_high);
    case chunk_csize_high:
      d.packed_left = io.take_byte() << 8;
      return go_to(d, chunk_csize_low);
    case chunk_csize_low:
      d.packed_left += io.take_byte() + 1;
      return go_to(d, d.stage_after_sizes);
    case chunk_properties:
      return read_properties(d, io);
    case chunk_rc_init:
      return start_range_decoder(d, io);
    case chunk_lzma_data:
      return decode_lzma_data(d, io);
    case chunk_stored_copy:
      return copy_stored_data(d, io);
  }
  return xzres_corrupt;
}

}  // namespace

void lzma2_block_reset(lzma2_chunk_decoder& decoder, uint8_t dictionary_property) {
  decoder.lz_window.declared_size = (2U + dictionary_property % 2)
                                    << (dictionary_property / 2 + 11);
  decoder.pending_len = 0;
  decoder.chunk_stage = chunk_control;
  decoder.window_reset_due = true;
  decoder.carry_size = 0;
}

xz_result lzma2_decode_chunks(lzma2_chunk_decoder& decoder, unpack_io& io) {
  while (io.input_left() > 0 || decoder.chunk_stage == chunk_lzma_data) {
    if (decoder.chunk_stage == chunk_control && *io.next_input() == control_end) {
      ++io.input_cursor;
      return xzres_done;
    }
    if (const xz_result result = run_stage(decoder, io); result != xzres_done) {
      return result;
    }
  }
  return xzres_pending;
}
