/*
 * Lists the UEFI configuration tables that the kernel can find through the system table. The
 * array's address is first translated back to a physical one with the firmware's memory map; then
 * each entry is matched by its GUID, and those not recognised are merely counted.
 */
#include <span>

#include "demo/report.h"
#include "efi/memory/memory_map.h"
#include "efi/tables/cpu_state.h"
#include "efi/tables/framebuffer.h"
#include "efi/tables/memreserve.h"
#include "efi/tables/random_seed.h"
#include "efi/tables/tpm_log.h"
#include "efi/uefi/system_table.h"
#include "lib/address.h"

namespace {

// SetVirtualAddressMap has rewritten the system table's pointers, and the MMU is off.
uint32_t physical_address(const firmware_handover& firmware, uint32_t address) {
  const MemoryMap map(pointer_at(firmware.map_start), firmware.map_size, firmware.descriptor_size);
  for (const EFI_MEMORY_DESCRIPTOR& region : map) {
    // An address below VirtualStart wraps in 64 bits and then fails one of the two range tests.
    // With VirtualStart 0x40000000 and PhysicalStart 0x7C000000, 0x40001234 becomes 0x7C001234.
    const uint64_t physical = address - region.VirtualStart + region.PhysicalStart;
    if (is_runtime(region) && physical >= region.PhysicalStart && physical < physical_end(region)) {
      return static_cast<uint32_t>(physical);
    }
  }
  // An address in no runtime region is taken to be physical already.
  return address;
}

// Returns false for a table that is not the stub's.
bool report_table(const EFI_GUID& id, void* table) {
  if (id == cpu_mode_table_id) {
    print("    CPU state at %#p\n", table);
  } else if (id == memreserve_config_table_id) {
    print("    memory reservations at %#p\n", table);
  } else if (id == framebuffer_info_table_id) {
    const auto* fb = static_cast<framebuffer_info*>(table);
    print("    framebuffer at %#p: %ux%u, %u bits a pixel\n", table, fb->width_px, fb->height_px,
          fb->bits_per_pixel);
  } else if (id == random_seed_table_id) {
    print("    random seed at %#p: %u bytes\n", table,
          static_cast<random_seed_record*>(table)->seed_len);
  } else if (id == tpm_event_log_table_id) {
    print("    TPM event log at %#p: %u bytes\n", table,
          static_cast<tpm_event_log_record*>(table)->log_size);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void report_configuration_tables(const firmware_handover& firmware) {
  const auto* system = pointer_at<const EFI_SYSTEM_TABLE>(firmware.system_table);
  // The array must be translated before its first entry is read. The entries' own VendorTable
  // pointers are used as they stand.
  const auto* entries = pointer_at<const EFI_CONFIGURATION_TABLE>(
      physical_address(firmware, address_of(system->ConfigurationTable)));

  print("  configuration tables:\n");
  uint32_t others = 0;
  for (const EFI_CONFIGURATION_TABLE& entry : std::span(entries, system->NumberOfTableEntries)) {
    others += report_table(entry.VendorGuid, entry.VendorTable) ? 0 : 1;
  }
  print("    and %u of the firmware's own\n", others);
}
