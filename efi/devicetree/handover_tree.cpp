#include "efi/devicetree/handover_tree.h"

#include <libfdt.h>

#include <cstring>

#include "efi/console/console.h"
#include "efi/devicetree/chosen.h"
#include "efi/firmware.h"
#include "efi/memory/vendor_table.h"
#include "efi/uefi/configuration_tables.h"
#include "lib/address.h"

namespace {

constexpr int root_node = 0;

bool copy_source_tree(void* tree, const source_tree& source) {
  if (fdt_check_header(source.blob) != 0) {
    log_error("Device Tree header not valid!\n");
    return false;
  }
  if (source.known_size != 0 && source.known_size < fdt_totalsize(source.blob)) {
    log_error("Truncated device tree! foo!\n");
    return false;
  }
  // libfdt would take the error for a count, and move memory by a negative size.
  if (fdt_num_mem_rsv(source.blob) < 0) {
    return false;
  }
  return fdt_open_into(source.blob, tree, handover_tree_capacity) == 0;
}

bool create_empty_tree(void* tree) {
  if (fdt_create_empty_tree(tree, handover_tree_capacity) != 0) {
    return false;
  }
  const int root = fdt_path_offset(tree, "/");
  fdt_setprop_u32(tree, root, "#address-cells", 2);
  fdt_setprop_u32(tree, root, "#size-cells", 2);
  return true;
}

// Under UEFI the memory map says what is reserved.
void drop_memory_reservations(void* tree) {
  for (int entry = fdt_num_mem_rsv(tree) - 1; entry >= 0; --entry) {
    fdt_del_mem_rsv(tree, entry);
  }
}

bool write_command_line(void* tree, int chosen, const char* command_line) {
  return command_line == nullptr || *command_line == '\0' ||
         fdt_setprop(tree, chosen, chosen_bootargs, command_line,
                     static_cast<int>(strlen(command_line) + 1)) == 0;
}

bool write_initrd_range(void* tree, int chosen, uint64_t start, uint64_t size) {
  return size == 0 || (fdt_setprop_u64(tree, chosen, chosen_initrd_start, start) == 0 &&
                       fdt_setprop_u64(tree, chosen, chosen_initrd_end, start + size) == 0);
}

// The placeholders are as wide as the values that will overwrite them.
bool write_firmware_properties(void* tree, int chosen) {
  const uint32_t system_table = address_of(firmware_system_table);
  return fdt_setprop_u64(tree, chosen, chosen_system_table, system_table) == 0 &&
         fdt_setprop_u64(tree, chosen, chosen_mmap_start, UINT64_MAX) == 0 &&
         fdt_setprop_u32(tree, chosen, chosen_mmap_size, UINT32_MAX) == 0 &&
         fdt_setprop_u32(tree, chosen, chosen_mmap_desc_size, UINT32_MAX) == 0 &&
         fdt_setprop_u32(tree, chosen, chosen_mmap_desc_ver, UINT32_MAX) == 0;
}

}  // namespace

const void* find_firmware_device_tree(uint32_t* size) {
  const void* tree = lookup_vendor_table(EFI_DTB_TABLE_GUID);
  if (tree == nullptr) {
    return nullptr;
  }
  if (fdt_check_header(tree) != 0) {
    log_error("Invalid header detected on UEFI supplied FDT, ignoring ...\n");
    return nullptr;
  }
  *size = fdt_totalsize(tree);
  return tree;
}

bool build_handover_tree(void* tree, const source_tree& source, const char* command_line,
                         uint64_t initrd_start, uint64_t initrd_size) {
  if (!(source.blob != nullptr ? copy_source_tree(tree, source) : create_empty_tree(tree))) {
    return false;
  }
  drop_memory_reservations(tree);

  int chosen = fdt_subnode_offset(tree, root_node, "chosen");
  if (chosen < 0) {
    chosen = fdt_add_subnode(tree, root_node, "chosen");
  }
  if (chosen < 0 || !write_command_line(tree, chosen, command_line) ||
      !write_initrd_range(tree, chosen, initrd_start, initrd_size) ||
      !write_firmware_properties(tree, chosen)) {
    return false;
  }
  fdt_pack(tree);
  return true;
}

bool patch_chosen_memory_map(void* tree, const memory_map_request& map) {
  const int chosen = fdt_path_offset(tree, "/chosen");
  const uint32_t start = address_of(*map.map_buffer);
  return chosen >= 0 && fdt_setprop_inplace_u64(tree, chosen, chosen_mmap_start, start) == 0 &&
         fdt_setprop_inplace_u32(tree, chosen, chosen_mmap_size, *map.memory_map_size) == 0 &&
         fdt_setprop_inplace_u32(tree, chosen, chosen_mmap_desc_size, *map.descriptor_size) == 0 &&
         fdt_setprop_inplace_u32(tree, chosen, chosen_mmap_desc_ver, *map.descriptor_version) == 0;
}
