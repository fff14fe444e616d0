#pragma once

#include "efi/uefi/base.h"

constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID =
    make_guid(0x5b1b31a1, 0x9562, 0x11d2, 0x8e3f, 0x00a0c969723b);

struct EFI_LOADED_IMAGE_PROTOCOL {
  static constexpr EFI_GUID guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;

  uint32_t Revision;
  unused_slot ParentHandle, SystemTable;
  EFI_HANDLE DeviceHandle;
  unused_slot FilePath, Reserved;
  uint32_t LoadOptionsSize;     // in bytes
  const char16_t* LoadOptions;  // may be null, and need not be terminated
};
static_assert(holds_on_target(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 12 &&
                              offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions) == 28));
