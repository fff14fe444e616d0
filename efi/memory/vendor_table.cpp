#include "efi/memory/vendor_table.h"

#include <span>

#include "efi/firmware.h"

void* lookup_vendor_table(const EFI_GUID& id) {
  const EFI_SYSTEM_TABLE& system = *firmware_system_table;
  for (const auto& entry : std::span(system.ConfigurationTable, system.NumberOfTableEntries)) {
    if (entry.VendorGuid == id) {
      return entry.VendorTable;
    }
  }
  return nullptr;
}
