// What the tests of the stub share.
#pragma once

#include <libfdt.h>

#include "lib/address.h"
#include "lib/bytes.h"
#include "tests/support/fake_firmware.h"
#include "tests/support/fixtures.h"

// The identifiers under which the kernel looks, written down apart from the stub's own.
constexpr EFI_GUID cpu_table = make_guid(0xef79e4aa, 0x3c3d, 0x4989, 0xb902, 0x07a943e550d2);
constexpr EFI_GUID memreserve_table = make_guid(0x888eb0c6, 0x8ede, 0x4ff5, 0xa8f0, 0x9aee5cb977c2);
constexpr EFI_GUID framebuffer_table =
    make_guid(0xe03fc20a, 0x85dc, 0x406e, 0xb90e, 0x4ab502371d95);
constexpr EFI_GUID seed_table = make_guid(0x1ce1e5bc, 0x7ceb, 0x42f2, 0x81e5, 0x8aadf180f57b);
constexpr EFI_GUID tpm_table = make_guid(0xb7799cb0, 0xeca2, 0x4943, 0x9667, 0x1fae07b747fa);

// Likewise those of the firmware's own tables.
constexpr EFI_GUID properties_table = make_guid(0x880aaca3, 0x4adc, 0x4a04, 0x9079, 0xb747340825e5);
constexpr EFI_GUID rt_properties_table =
    make_guid(0xeb66918a, 0x7eef, 0x402a, 0x842e, 0x931d21c38ae9);

inline Bytes bytes_at(const void* start, size_t size) {
  return {static_cast<const uint8_t*>(start), static_cast<const uint8_t*>(start) + size};
}

// The whole allocation behind an installed table; nothing if there is none.
inline Bytes installed(const FakeFirmware& firmware, const EFI_GUID& id) {
  void* table = firmware.table(id);
  return table != nullptr ? bytes_at(table, firmware.memory.pool.at(table).size) : Bytes{};
}

inline std::string error_line(const std::string& text) { return "EFI stub: ERROR: " + text + "\n"; }

inline Bytes property(const FakeFirmware& firmware, const char* node, const char* name) {
  const void* tree = pointer_at(firmware.hand_over.tree);
  int size = 0;
  const void* value = fdt_getprop(tree, fdt_path_offset(tree, node), name, &size);
  return value != nullptr ? bytes_at(value, size) : Bytes{};
}

inline Bytes be32(uint32_t value) { return le32(__builtin_bswap32(value)); }
inline Bytes be64(uint32_t value) { return be32(0) + be32(value); }
inline Bytes terminated(std::string_view text) { return bytes_of(text) + Bytes{0}; }
