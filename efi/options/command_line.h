#pragma once

#include <cstdint>

#include "efi/uefi/loaded_image.h"

constexpr uint32_t max_command_line_length = 1023;

// Turns the load options, up to their first NUL or line feed, into UTF-8 in a pool buffer that the
// caller owns. A line that is too long is cut between words. Returns null for lack of memory.
char* build_command_line(const EFI_LOADED_IMAGE_PROTOCOL& image, int32_t* size);
