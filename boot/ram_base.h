#pragma once

#include <cstdint>

// Keeps the guess if a usable memory range of the device tree holds it, and in every case of
// doubt: `tree` may be null, a tag list or garbage. Otherwise gives the lowest start of those
// ranges, rounded up to 2 MiB.
//
// Runs with the MMU off and before the image's variables exist.
extern "C" uint32_t confirm_ram_base(uint32_t ram_base_guess, const void* tree);
