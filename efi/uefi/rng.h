#pragma once

#include "efi/uefi/base.h"

constexpr EFI_GUID EFI_RNG_PROTOCOL_GUID =
    make_guid(0x3152bca5, 0xeade, 0x433d, 0x862e, 0xc01cdc291f44);
constexpr EFI_GUID EFI_RNG_ALGORITHM_RAW =
    make_guid(0xe43176d7, 0xb6e8, 0x4827, 0xb784, 0x7ffdc4b68561);

struct EFI_RNG_PROTOCOL {
  static constexpr EFI_GUID guid = EFI_RNG_PROTOCOL_GUID;

  unused_slot GetInfo;
  EFI_STATUS (*GetRNG)(EFI_RNG_PROTOCOL* self, const EFI_GUID* algorithm, UINTN size, uint8_t* out);
};
static_assert(holds_on_target(offsetof(EFI_RNG_PROTOCOL, GetRNG) == 4));
