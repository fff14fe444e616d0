// The modes of a graphics output, and the choice among them that display_request asks for.
#pragma once

#include <cstdint>

#include "efi/uefi/graphics.h"

using mode_info = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

// Whether the mode has a linear framebuffer.
inline bool usable_mode(const mode_info& mode) { return mode.PixelFormat <= PixelBitMask; }

// The position of the lowest set bit, and the distance from there to the highest. 0 gives 0 and 0.
void mask_shift_and_width(uint32_t mask, uint8_t* shift, uint8_t* width);

uint8_t mode_pixel_depth(const mode_info& mode);

// Switches modes or lists them. What cannot be done is reported, and the current mode stays.
void apply_display_request(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop);
