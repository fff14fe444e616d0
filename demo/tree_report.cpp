// Walks the tree by hand: libfdt would need a variable, for its stack guard, and so a kernel that
// changes itself.
#include <libfdt.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "demo/report.h"
#include "efi/devicetree/chosen.h"
#include "lib/address.h"
#include "lib/align.h"
#include "lib/bytes.h"

namespace {

bool is_text(std::span<const uint8_t> value) {
  return value.size() > 1 && value.back() == 0 &&
         std::all_of(value.begin(), value.end() - 1, [](uint8_t byte) { return byte >= ' '; });
}

void report_property(const char* name, std::span<const uint8_t> value,
                     firmware_handover& firmware) {
  if (value.size() == 4 || value.size() == 8) {
    const auto low_word = load_be<uint32_t>(value.last(4).data());
    if (strcmp(name, chosen_system_table) == 0) {
      firmware.system_table = low_word;
    } else if (strcmp(name, chosen_mmap_start) == 0) {
      firmware.map_start = low_word;
    } else if (strcmp(name, chosen_mmap_size) == 0) {
      firmware.map_size = low_word;
    } else if (strcmp(name, chosen_mmap_desc_size) == 0) {
      firmware.descriptor_size = low_word;
    }
  }

  if (is_text(value)) {
    print("    %s = \"%s\"\n", name, value.data());
  } else if (value.size() == 4) {
    print("    %s = %#x\n", name, load_be<uint32_t>(value.data()));
  } else if (value.size() == 8) {
    print("    %s = %#llx\n", name, load_be<uint64_t>(value.data()));
  } else {
    print("    %s: %u bytes\n", name, value.size());
  }
}

uint32_t take_word(const uint8_t*& position) {
  position += FDT_TAGSIZE;
  return load_be<uint32_t>(position - FDT_TAGSIZE);
}

}  // namespace

firmware_handover report_device_tree(uint32_t address) {
  firmware_handover firmware{};
  const uint8_t* tree = pointer_at(address);
  if (tree == nullptr || fdt_magic(tree) != FDT_MAGIC) {
    print("  no device tree\n");
    return firmware;
  }
  print("  device tree of %u bytes, with this in /chosen:\n", fdt_totalsize(tree));

  const char* names = pointer_at<const char>(address + fdt_off_dt_strings(tree));
  const uint8_t* position = tree + fdt_off_dt_struct(tree);
  int depth = 0;
  bool in_chosen = false;
  for (uint32_t tag = take_word(position); tag != FDT_END; tag = take_word(position)) {
    if (tag == FDT_BEGIN_NODE) {
      const auto* name = reinterpret_cast<const char*>(position);
      in_chosen = ++depth == 2 && strcmp(name, "chosen") == 0;
      position += align_up(strlen(name) + 1, FDT_TAGSIZE);
    } else if (tag == FDT_END_NODE) {
      --depth;
    } else if (tag == FDT_PROP) {
      const uint32_t size = take_word(position);
      const char* name = names + take_word(position);
      if (in_chosen) {
        report_property(name, {position, size}, firmware);
      }
      position += align_up(size, FDT_TAGSIZE);
    }
  }
  return firmware;
}
