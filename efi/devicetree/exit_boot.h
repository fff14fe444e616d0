#pragma once

#include <cstdint>

#include "efi/devicetree/handover_tree.h"
#include "efi/uefi/base.h"

// Builds the hand-over tree, leaves boot services and installs the runtime virtual address map.
// After success nothing can be printed or allocated. After failure the tree has been released.
EFI_STATUS prepare_tree_and_leave_boot_services(EFI_HANDLE image_handle, uint32_t* handover_tree,
                                                uint64_t initrd_start, uint64_t initrd_size,
                                                const char* command_line,
                                                const source_tree& source);
