#pragma once

#include "efi/uefi/base.h"

constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID =
    make_guid(0x4cf5b200, 0x68b8, 0x4ca5, 0x9eec, 0xb23e3f50029a);

enum EFI_PCI_IO_PROTOCOL_WIDTH : uint32_t { EfiPciIoWidthUint16 = 1 };

struct EFI_PCI_IO_PROTOCOL {
  static constexpr EFI_GUID guid = EFI_PCI_IO_PROTOCOL_GUID;

  // clang-format off
  using config_access = EFI_STATUS (*)(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width,
                                       uint32_t offset, UINTN count, void* buffer);

  unused_slot PollMem, PollIo, Mem[2], Io[2];
  struct { config_access Read, Write; } Pci;
  unused_slot CopyMem, Map, Unmap, AllocateBuffer, FreeBuffer, Flush;
  EFI_STATUS (*GetLocation)(EFI_PCI_IO_PROTOCOL* self, UINTN* segment, UINTN* bus, UINTN* device,
                            UINTN* function);
  // clang-format on
};
static_assert(holds_on_target(offsetof(EFI_PCI_IO_PROTOCOL, Pci) == 24 &&
                              offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 56));
