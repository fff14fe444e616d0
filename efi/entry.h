#pragma once

#include "efi/uefi/system_table.h"

// The PE/COFF entry point. Returns only on failure, having released what the kernel would have got
// and the firmware's configuration tables do not hold.
extern "C" [[gnu::used]] EFI_STATUS firmware_entry(EFI_HANDLE image_handle,
                                                   EFI_SYSTEM_TABLE* system_table);
