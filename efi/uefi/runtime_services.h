#pragma once

#include "efi/uefi/base.h"
#include "efi/uefi/memory.h"

constexpr EFI_GUID EFI_GLOBAL_VARIABLE =
    make_guid(0x8be4df61, 0x93ca, 0x11d2, 0xaa0d, 0x00e098032b8c);
constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 0x1;

struct EFI_RUNTIME_SERVICES {
  // clang-format off
  EFI_TABLE_HEADER Hdr;
  unused_slot GetTime, SetTime, GetWakeupTime, SetWakeupTime;
  EFI_STATUS (*SetVirtualAddressMap)(UINTN size, UINTN descriptor_size, uint32_t descriptor_version,
                                     EFI_MEMORY_DESCRIPTOR* map);
  unused_slot ConvertPointer;
  EFI_STATUS (*GetVariable)(const char16_t* name, const EFI_GUID* vendor, uint32_t* attributes,
                            UINTN* size, void* data);
  // clang-format on
};
static_assert(holds_on_target(offsetof(EFI_RUNTIME_SERVICES, SetVirtualAddressMap) == 40 &&
                              offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 48));
