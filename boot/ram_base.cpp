#include "boot/ram_base.h"

#include <libfdt.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "boot/tree_walk.h"
#include "lib/align.h"

namespace {

constexpr uint32_t cell_size = 4;
constexpr uint32_t first_version_with_struct_size = 17;
constexpr uint32_t ram_base_alignment = 2 * MiB;

// Null data stands for a missing property, which is not the same as an empty one.
using property = std::span<const uint8_t>;

property find_property(const void* tree, int node, const char* name) {
  int length = 0;
  const auto* value = static_cast<const uint8_t*>(fdt_getprop(tree, node, name, &length));
  return {value, static_cast<size_t>(std::max(length, 0))};  // an error is a negative length
}

// The header's check covers the tree's alignment, but not that of the block which libfdt reads by
// words. A wrong offset can also lead past the root's cell counts and still parse; the block then
// ends before its declared size.
bool is_device_tree(const void* tree) {
  const auto* header = static_cast<const fdt_header*>(tree);  // libfdt's accessors take more code
  if (tree == nullptr || fdt_check_header(tree) != 0 ||
      !is_aligned(fdt32_to_cpu(header->off_dt_struct), cell_size)) {
    return false;
  }
  const int end = tree_walk_end(tree);
  return end > 0 && (fdt32_to_cpu(header->version) < first_version_with_struct_size ||
                     fdt32_to_cpu(header->size_dt_struct) == static_cast<uint32_t>(end));
}

// Reads a number of `count` big-endian cells and moves past it.
uint64_t take_number(property& cells, uint32_t count) {
  uint64_t number = 0;
  for (const uint8_t byte : cells.first(count * cell_size)) {
    number = number << 8 | byte;
  }
  cells = cells.subspan(count * cell_size);
  return number;
}

uint32_t read_root_cell_count(const void* tree, const char* name) {
  const int root = fdt_path_offset(tree, "/");
  property count = root >= 0 ? find_property(tree, root, name) : property();
  return count.size() >= cell_size ? static_cast<uint32_t>(take_number(count, 1)) : 1;
}

bool is_supported_cell_count(uint32_t cells) { return cells == 1 || cells == 2; }

// Empty unless this is a memory node.
property usable_ranges(const void* tree, int node) {
  const auto* type = static_cast<const char*>(fdt_getprop(tree, node, "device_type", nullptr));
  if (type == nullptr || strcmp(type, "memory") != 0) {
    return {};
  }
  const property usable = find_property(tree, node, "vorix,usable-memory");
  return usable.data() != nullptr ? usable : find_property(tree, node, "reg");
}

}  // namespace

uint32_t confirm_ram_base(uint32_t ram_base_guess, const void* tree) {
  if (!is_device_tree(tree)) {
    return ram_base_guess;
  }
  const uint32_t address_cells = read_root_cell_count(tree, "#address-cells");
  const uint32_t size_cells = read_root_cell_count(tree, "#size-cells");
  if (!is_supported_cell_count(address_cells) || !is_supported_cell_count(size_cells)) {
    return ram_base_guess;
  }

  uint32_t lowest_start = UINT32_MAX;
  for (int node = -1; (node = fdt_next_node(tree, node, nullptr)) >= 0;) {
    property ranges = usable_ranges(tree, node);
    while (ranges.size() >= (address_cells + size_cells) * cell_size) {
      const uint64_t start = take_number(ranges, address_cells);
      const uint64_t size = take_number(ranges, size_cells);
      if (size == 0 || start > UINT32_MAX) {
        continue;
      }
      if (start <= ram_base_guess && ram_base_guess - start < size) {
        return ram_base_guess;
      }
      lowest_start = std::min(lowest_start, static_cast<uint32_t>(start));
    }
  }

  // Rounding wraps when no range was found, or none starts low enough to hold a base.
  const uint32_t base = align_up(lowest_start, ram_base_alignment);
  return base >= lowest_start ? base : ram_base_guess;
}
