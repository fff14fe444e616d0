#include "efi/devicetree/handover_tree.h"

#include <libfdt.h>

#include <cstring>

#include "boot/tree_walk.h"
#include "efi/console/console.h"
#include "efi/devicetree/chosen.h"
#include "efi/firmware.h"
#include "efi/memory/vendor_table.h"
#include "efi/uefi/configuration_tables.h"
#include "lib/address.h"

namespace {

constexpr int root_node = 0;

using property_setter = int (*)(void* tree, int node, const char* name, const void* value,
                                int size);

// Writes numbers, as one or two big-endian cells, into one node until the first failure.
class NumberWriter {
 public:
  NumberWriter(void* tree, int node, property_setter setter)
      : tree_(tree), node_(node), setter_(setter), ok_(node >= 0) {}

  void write32(const char* name, uint32_t value) { write(name, value, sizeof(uint32_t)); }
  void write64(const char* name, uint64_t value) { write(name, value, sizeof(uint64_t)); }
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  [[gnu::noinline]] void write(const char* name, uint64_t value, int size) {
    const fdt64_t cells = cpu_to_fdt64(value);
    const auto* end = reinterpret_cast<const uint8_t*>(&cells + 1);
    ok_ = ok_ && setter_(tree_, node_, name, end - size, size) == 0;
  }

  void* tree_;
  int node_;
  property_setter setter_;
  bool ok_;
};

bool copy_source_tree(void* tree, const source_tree& source) {
  if (fdt_check_header(source.blob) != 0) {
    log_error("Device Tree header not valid!\n");
    return false;
  }
  if (source.known_size != 0 && source.known_size < fdt_totalsize(source.blob)) {
    log_error("Truncated device tree! foo!\n");
    return false;
  }
  // Without an end to the reservations, libfdt would take its error for their count and move
  // memory by a negative size.
  return fdt_num_mem_rsv(source.blob) >= 0 && tree_walk_end(source.blob) != endless_walk &&
         fdt_open_into(source.blob, tree, handover_tree_capacity) == 0;
}

bool create_empty_tree(void* tree) {
  if (fdt_create_empty_tree(tree, handover_tree_capacity) != 0) {
    return false;
  }
  NumberWriter root(tree, fdt_path_offset(tree, "/"), fdt_setprop);
  root.write32("#address-cells", 2);
  root.write32("#size-cells", 2);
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

bool write_addresses(void* tree, int node, uint64_t initrd_start, uint64_t initrd_size) {
  NumberWriter chosen(tree, node, fdt_setprop);
  if (initrd_size != 0) {
    chosen.write64(chosen_initrd_start, initrd_start);
    chosen.write64(chosen_initrd_end, initrd_start + initrd_size);
  }
  chosen.write64(chosen_system_table, address_of(firmware_system_table));

  // Placeholders, as wide as the values that will overwrite them.
  chosen.write64(chosen_mmap_start, UINT64_MAX);
  chosen.write32(chosen_mmap_size, UINT32_MAX);
  chosen.write32(chosen_mmap_desc_size, UINT32_MAX);
  chosen.write32(chosen_mmap_desc_ver, UINT32_MAX);
  return chosen.ok();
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
      !write_addresses(tree, chosen, initrd_start, initrd_size)) {
    return false;
  }
  fdt_pack(tree);
  return true;
}

bool patch_chosen_memory_map(void* tree, const memory_map_request& map) {
  NumberWriter chosen(tree, fdt_path_offset(tree, "/chosen"), fdt_setprop_inplace);
  chosen.write64(chosen_mmap_start, address_of(*map.map_buffer));
  chosen.write32(chosen_mmap_size, *map.memory_map_size);
  chosen.write32(chosen_mmap_desc_size, *map.descriptor_size);
  chosen.write32(chosen_mmap_desc_ver, *map.descriptor_version);
  return chosen.ok();
}
