// The virtual addresses at which the kernel will call the firmware's runtime services.
#pragma once

#include <cstdint>
#include <span>

#include "efi/memory/memory_map.h"

extern uint64_t runtime_va_base;

// Set when the firmware splits its runtime images into code and data, which must not drift apart.
extern bool identity_runtime_map;

// Settles those two and opt_novamap from the firmware's properties tables.
void settle_runtime_map_settings();

// Gives each runtime region of the map its VirtualStart and, unless opt_novamap is set, copies its
// descriptor for SetVirtualAddressMap. Returns false if the copies do not fit.
[[nodiscard]] bool assign_runtime_virtual_addresses(const MemoryMap& map,
                                                    std::span<uint8_t> runtime_copy,
                                                    uint32_t* runtime_count);
