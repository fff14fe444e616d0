// An empty table in which the kernel keeps memory reservations of its own.
#pragma once

#include <cstdint>

#include "efi/uefi/base.h"

constexpr EFI_GUID memreserve_config_table_id =
    make_guid(0x888eb0c6, 0x8ede, 0x4ff5, 0xa8f0, 0x9aee5cb977c2);

struct memreserve_record {
  uint32_t first_zero_word;
  uint32_t second_zero_word;
  uint64_t zero_doubleword;
};
static_assert(sizeof(memreserve_record) == 16);

void publish_memreserve_table();
