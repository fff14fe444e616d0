#pragma once

#include "efi/uefi/base.h"

// The first configuration table with this identifier, or null.
void* lookup_vendor_table(EFI_GUID id);
