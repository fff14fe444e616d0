#pragma once

#include <cstdint>

#include "efi/uefi/base.h"

// Chooses where the kernel is unpacked, and reserves the pages for it and for the page table below.
EFI_STATUS reserve_kernel_region(uint32_t* kernel_image_address, uint32_t* reserve_addr,
                                 uint32_t* reserve_size);
