#pragma once

#include "efi/uefi/base.h"

// The first configuration table with this identifier, or null.
void* lookup_vendor_table(const EFI_GUID& id);
