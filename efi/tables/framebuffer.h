// Describes the firmware's linear framebuffer to the kernel.
#pragma once

#include <cstdint>

#include "efi/uefi/base.h"

constexpr EFI_GUID framebuffer_info_table_id =
    make_guid(0xe03fc20a, 0x85dc, 0x406e, 0xb90e, 0x4ab502371d95);

// The kernel's layout. The gaps stay zero.
struct [[gnu::packed, gnu::aligned(4)]] framebuffer_info {
  uint8_t gap_00[15];
  uint8_t display_kind;
  uint8_t gap_10[2];
  uint16_t width_px;
  uint16_t height_px;
  uint16_t bits_per_pixel;
  uint32_t fb_addr_lo;
  uint32_t fb_bytes;
  uint8_t gap_20[4];
  uint16_t stride_bytes;
  uint8_t red_bits, red_shift;
  uint8_t green_bits, green_shift;
  uint8_t blue_bits, blue_shift;
  uint8_t pad_bits, pad_shift;
  uint8_t gap_2e[4];
  uint16_t page_count;
  uint8_t gap_34[2];
  uint32_t fb_flags;
  uint32_t fb_addr_hi;
  uint8_t gap_3e[2];
};
static_assert(sizeof(framebuffer_info) == 64 && offsetof(framebuffer_info, fb_flags) == 0x36);

// Returns the installed and filled record, or null if there is no usable graphics output.
framebuffer_info* probe_graphics();

// Withdraws and frees the record. Null does nothing.
void drop_framebuffer_info_table(framebuffer_info* record);
