#pragma once

#include "efi/uefi/boot_services.h"
#include "efi/uefi/runtime_services.h"
#include "efi/uefi/text.h"

constexpr uint64_t EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249;  // "IBI SYST"

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  void* VendorTable;
};
static_assert(holds_on_target(sizeof(EFI_CONFIGURATION_TABLE) == 20));

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  unused_slot FirmwareVendor;
  uint32_t FirmwareRevision;
  unused_slot ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
  unused_slot ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  unused_slot StandardErrorHandle, StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
static_assert(holds_on_target(offsetof(EFI_SYSTEM_TABLE, ConIn) == 36 &&
                              offsetof(EFI_SYSTEM_TABLE, BootServices) == 60 &&
                              sizeof(EFI_SYSTEM_TABLE) == 72));
