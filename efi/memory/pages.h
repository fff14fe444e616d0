// Pages of EfiLoaderData below 4 GiB. An address is stored only on success.
#pragma once

#include <cstdint>

#include "efi/uefi/memory.h"

constexpr uint32_t any_address = UINT32_MAX;

// Rounding the size up first would wrap for the largest sizes.
constexpr uint32_t pages_for(uint32_t size) {
  return size / EFI_PAGE_SIZE + (size % EFI_PAGE_SIZE != 0 ? 1 : 0);
}

// No byte of the pages lies above `max_address`.
EFI_STATUS alloc_pages_below(uint32_t size, uint32_t* address, uint32_t max_address);

// A size of 0 does nothing.
void free_page_span(uint32_t size, uint32_t address);

// Claims the start of the first free region, in the map's order, that is large enough above
// `min_address`. Gives EFI_NOT_FOUND if there is none.
EFI_STATUS claim_first_fit_region(uint32_t size, uint32_t alignment, uint32_t* address,
                                  uint32_t min_address);

// Copies an image to `preferred_address`, or else to the first fit. The old pages are not released.
EFI_STATUS move_image_low(uint32_t* image_address, uint32_t image_size, uint32_t allocation_size,
                          uint32_t preferred_address, uint32_t alignment, uint32_t min_address);
