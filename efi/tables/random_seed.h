// Randomness from the firmware, for the kernel and for the stub.
#pragma once

#include <cstdint>

#include "efi/uefi/base.h"

constexpr EFI_GUID random_seed_table_id =
    make_guid(0x1ce1e5bc, 0x7ceb, 0x42f2, 0x81e5, 0x8aadf180f57b);

constexpr uint32_t fresh_seed_size = 32;
constexpr uint32_t earlier_seed_limit = 512;

// The seed follows the record.
struct random_seed_record {
  uint32_t seed_len;

  uint8_t* seed_bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(random_seed_record) == 4);

// Installs fresh bytes followed by the seed that an earlier boot stage may have left. On failure
// that earlier table stays as it is.
EFI_STATUS publish_random_seed();

EFI_STATUS firmware_random_bytes(uint32_t size, uint8_t* buffer);
