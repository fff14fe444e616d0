// The build-time settings of the memory plan, for C++ and assembly alike.
#pragma once

#ifdef __ASSEMBLER__
#define LAYOUT_CONSTANT(name, value) .equ name, value
#else
#include <cstdint>
#define LAYOUT_CONSTANT(name, value) constexpr uint32_t name = (value)
#endif

// Where the kernel goes, counted from the start of its RAM region.
LAYOUT_CONSTANT(kernel_offset, 0x8000);

// The page table, directly below the kernel.
LAYOUT_CONSTANT(section_table_size, 0x4000);

LAYOUT_CONSTANT(stack_size, 0x1000);
LAYOUT_CONSTANT(arena_size, 0x10000);

// What the EFI stub reserves for page table and kernel, counted from the same start.
LAYOUT_CONSTANT(kernel_reserve_offset, 0x3000);
LAYOUT_CONSTANT(kernel_reserve_size, 0x2000000);
