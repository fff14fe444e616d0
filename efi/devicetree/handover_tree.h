// The device tree that the kernel gets, and the firmware's own, from which it is usually made.
#pragma once

#include <cstdint>

#include "efi/memory/memory_map.h"
#include "lib/align.h"

constexpr uint32_t handover_tree_capacity = 2 * MiB;

struct source_tree {
  const void* blob = nullptr;  // null for none
  uint32_t known_size = 0;     // 0 if not known
};

// Returns null, and leaves `size` alone, unless the firmware has a tree with a valid header.
const void* find_firmware_device_tree(uint32_t* size);

// Copies the source, or starts an empty tree, in a buffer of handover_tree_capacity bytes, and
// fills /chosen. The memory map's properties are only placeholders so far.
[[nodiscard]] bool build_handover_tree(void* tree, const source_tree& source,
                                       const char* command_line, uint64_t initrd_start,
                                       uint64_t initrd_size);

// Overwrites the placeholders. It calls no firmware service, so the map stays current.
[[nodiscard]] bool patch_chosen_memory_map(void* tree, const memory_map_request& map);
