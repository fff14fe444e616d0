#include "efi/memory/runtime_map.h"

#include <cstring>

#include "efi/memory/vendor_table.h"
#include "efi/options/boot_options.h"
#include "efi/settings.h"
#include "efi/tables/random_seed.h"
#include "efi/uefi/configuration_tables.h"
#include "lib/align.h"
#include "lib/bytes.h"

uint64_t runtime_va_base = default_runtime_va_base;
bool identity_runtime_map = false;

namespace {

constexpr uint32_t granule_size = 64 * KiB;  // the largest page that a kernel may map with
constexpr uint32_t block_size = 2 * MiB;

void randomise_runtime_va_base() {
  constexpr uint64_t spread = uint64_t{2032} * MiB;
  uint8_t random[4];
  if (!failed(firmware_random_bytes(sizeof(random), random))) {
    runtime_va_base = default_runtime_va_base + (load_le<uint32_t>(random) * spread >> 32);
  }
}

// A region keeps its offset within a granule, and a large aligned one its alignment.
uint64_t take_virtual_range(const EFI_MEMORY_DESCRIPTOR& region, uint64_t& runtime_va_cursor) {
  const uint64_t granule_start = align_down(region.PhysicalStart, granule_size);
  const uint64_t span = physical_end(region) - granule_start;
  const bool fills_blocks = is_aligned(region.PhysicalStart, block_size) && span >= block_size;
  const uint64_t base = align_up(runtime_va_cursor, fills_blocks ? block_size : granule_size);
  runtime_va_cursor = base + span;
  return base + (region.PhysicalStart - granule_start);
}

}  // namespace

void settle_runtime_map_settings() {
  const auto* properties =
      static_cast<const EFI_PROPERTIES_TABLE*>(lookup_vendor_table(EFI_PROPERTIES_TABLE_GUID));
  identity_runtime_map = properties != nullptr &&
                         (properties->MemoryProtectionAttribute &
                          EFI_PROPERTIES_RUNTIME_MEMORY_PROTECTION_NON_EXECUTABLE_PE_DATA) != 0;

  const auto* runtime = static_cast<const EFI_RT_PROPERTIES_TABLE*>(
      lookup_vendor_table(EFI_RT_PROPERTIES_TABLE_GUID));
  if (runtime != nullptr &&
      (runtime->RuntimeServicesSupported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP) == 0) {
    boot_options.opt_novamap = true;
  }

  if (!boot_options.opt_nokaslr && !identity_runtime_map) {
    randomise_runtime_va_base();
  }
}

bool assign_runtime_virtual_addresses(const MemoryMap& map, std::span<uint8_t> runtime_copy,
                                      uint32_t* runtime_count) {
  uint64_t runtime_va_cursor = runtime_va_base;
  *runtime_count = 0;

  for (EFI_MEMORY_DESCRIPTOR& region : map) {
    if (!is_runtime(region)) {
      continue;
    }
    region.VirtualStart = region.PhysicalStart;
    if (boot_options.opt_novamap) {
      continue;
    }
    if (!identity_runtime_map) {
      region.VirtualStart = take_virtual_range(region, runtime_va_cursor);
    }
    if (runtime_copy.size() < map.descriptor_size()) {
      return false;
    }
    memcpy(runtime_copy.data(), &region, map.descriptor_size());
    runtime_copy = runtime_copy.subspan(map.descriptor_size());
    ++*runtime_count;
  }
  return true;
}
