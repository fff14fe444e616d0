#pragma once

#include <cstdint>

#include "efi/uefi/base.h"

// The vendor of the variable through which the machine's owner switches validation off.
constexpr EFI_GUID mok_state_vendor_id =
    make_guid(0x605dab50, 0xe046, 0x4300, 0xabb6, 0x3dd810dd8b23);

enum secure_boot_state : uint32_t {
  secure_boot_unknown = 1,
  secure_boot_disabled = 2,
  secure_boot_enabled = 3,
};

secure_boot_state query_secure_boot_state();
