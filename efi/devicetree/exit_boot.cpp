#include "efi/devicetree/exit_boot.h"

#include "efi/console/console.h"
#include "efi/firmware.h"
#include "efi/memory/pages.h"
#include "efi/memory/runtime_map.h"
#include "efi/options/boot_options.h"
#include "efi/tables/pci.h"
#include "lib/address.h"
#include "lib/scope_guard.h"

namespace {

struct final_map_context {
  std::span<uint8_t> runtime_copy;
  uint32_t* runtime_count;
  uint32_t handover_tree;
};

// Runs between reading the map and leaving with its key, so it must not call the firmware.
using final_map_callback = EFI_STATUS (*)(const memory_map_request&, const final_map_context&);

EFI_STATUS on_final_memory_map(const memory_map_request& map, const final_map_context& context) {
  const bool done = assign_runtime_virtual_addresses(MemoryMap(map), context.runtime_copy,
                                                     context.runtime_count) &&
                    patch_chosen_memory_map(pointer_at(context.handover_tree), map);
  return done ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

EFI_STATUS leave_boot_services(EFI_HANDLE image_handle, const memory_map_request& map,
                               const final_map_context& context, final_map_callback callback) {
  if (boot_options.opt_disable_early_pci_dma) {
    quiesce_pci_bridges();
  }

  EFI_STATUS status = read_memory_map(map);
  if (failed(status)) {
    return status;
  }
  if (status = callback(map, context); failed(status)) {
    free_pool(*map.map_buffer);
    return status;
  }
  status = boot_services().ExitBootServices(image_handle, *map.map_key);
  if (status != EFI_INVALID_PARAMETER) {
    return status;
  }

  // The key was stale. The firmware is half shut down and may no longer allocate, so the one retry
  // relies on the buffer's spare room.
  *map.memory_map_size = *map.map_capacity;
  status = boot_services().GetMemoryMap(map.memory_map_size, *map.map_buffer, map.map_key,
                                        map.descriptor_size, map.descriptor_version);
  if (failed(status)) {
    return status;
  }
  if (status = callback(map, context); failed(status)) {
    return status;
  }
  return boot_services().ExitBootServices(image_handle, *map.map_key);
}

// There is no way back and no console by now. A VirtualStart of 0 tells the kernel of a failure.
void install_virtual_map(const memory_map_request& map, EFI_MEMORY_DESCRIPTOR* runtime_copy,
                         uint32_t runtime_count) {
  const uint32_t stride = *map.descriptor_size;
  if (failed(runtime_services().SetVirtualAddressMap(runtime_count * stride, stride,
                                                     *map.descriptor_version, runtime_copy))) {
    for (EFI_MEMORY_DESCRIPTOR& region : MemoryMap(map)) {
      if (is_runtime(region)) {
        region.VirtualStart = 0;
      }
    }
  }
}

}  // namespace

EFI_STATUS prepare_tree_and_leave_boot_services(EFI_HANDLE image_handle, uint32_t* handover_tree,
                                                uint64_t initrd_start, uint64_t initrd_size,
                                                const char* command_line,
                                                const source_tree& source) {
  // The first map is read only for its buffer, which later takes the runtime descriptors.
  EFI_MEMORY_DESCRIPTOR* first_map_buffer = nullptr;
  uint32_t size = 0, descriptor_size = 0, version = 0, key = 0, capacity = 0;
  memory_map_request map{&first_map_buffer, &size, &descriptor_size, &version, &key, &capacity};
  if (const EFI_STATUS status = read_memory_map(map); failed(status)) {
    log_error("Unable to retrieve UEFI memory map.\n");
    return status;
  }
  ScopeGuard release_first_map{[&] { free_pool(first_map_buffer); }};
  const std::span<uint8_t> runtime_copy(reinterpret_cast<uint8_t*>(first_map_buffer), capacity);

  log_info("Exiting boot services...\n");

  if (failed(alloc_pages_below(handover_tree_capacity, handover_tree, any_address))) {
    log_error("Unable to allocate memory for new device tree.\n");
    return EFI_LOAD_ERROR;
  }
  ScopeGuard release_tree{[&] { free_page_span(handover_tree_capacity, *handover_tree); }};
  if (!build_handover_tree(pointer_at(*handover_tree), source, command_line, initrd_start,
                           initrd_size)) {
    log_error("Unable to construct new device tree.\n");
    return EFI_LOAD_ERROR;
  }

  EFI_MEMORY_DESCRIPTOR* final_map_buffer = nullptr;
  map.map_buffer = &final_map_buffer;
  uint32_t runtime_count = 0;
  const final_map_context context{runtime_copy, &runtime_count, *handover_tree};
  if (failed(leave_boot_services(image_handle, map, context, on_final_memory_map))) {
    log_error("Exit boot services failed.\n");
    return EFI_LOAD_ERROR;
  }
  release_tree.cancel();
  release_first_map.cancel();

  if (!boot_options.opt_novamap) {
    install_virtual_map(map, first_map_buffer, runtime_count);
  }
  return EFI_SUCCESS;
}
