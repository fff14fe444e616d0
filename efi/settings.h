// The EFI stub's build-time settings.
#pragma once

#include <cstdint>

// Messages of this level and above stay hidden unless the command line says otherwise.
constexpr int32_t default_log_threshold = 7;

// Where the firmware's runtime regions are mapped, and whether to move that by a random amount.
constexpr uint32_t default_runtime_va_base = 0x20000000;
constexpr bool randomise_runtime_base = false;
