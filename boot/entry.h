// What the boot path's assembly offers to the EFI stub. Host tests link their own.
#pragma once

#include <cstdint>

extern "C" {

// Must come before the first call of libfdt.
void bind_stack_guard();

// Unpacks and starts the kernel. Boot services must have ended, and the kernel's region, with the
// page table below it, must belong to the image.
[[noreturn]] void uefi_handover_entry(uint32_t kernel_image_address, uint32_t tree,
                                      uint32_t tree_size);
}
