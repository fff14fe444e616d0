#pragma once

#include "efi/uefi/device_path.h"

constexpr EFI_GUID EFI_LOAD_FILE2_PROTOCOL_GUID =
    make_guid(0x4006c0c1, 0xfcb3, 0x403e, 0x996d, 0x4a6c8724e06d);

struct EFI_LOAD_FILE2_PROTOCOL {
  static constexpr EFI_GUID guid = EFI_LOAD_FILE2_PROTOCOL_GUID;

  // clang-format off
  EFI_STATUS (*LoadFile)(EFI_LOAD_FILE2_PROTOCOL* self, const EFI_DEVICE_PATH_PROTOCOL* path,
                         bool boot_policy, UINTN* size, void* buffer);
  // clang-format on
};
