#pragma once

#include "efi/uefi/system_table.h"

// The PE/COFF entry point. Returns only on failure, having released the kernel's region, the files,
// the framebuffer's table and the command line. The other configuration tables stay installed.
extern "C" [[gnu::used]] EFI_STATUS firmware_entry(EFI_HANDLE image_handle,
                                                   EFI_SYSTEM_TABLE* system_table);
