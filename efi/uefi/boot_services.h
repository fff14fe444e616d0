#pragma once

#include "efi/uefi/base.h"
#include "efi/uefi/device_path.h"
#include "efi/uefi/memory.h"

constexpr uint32_t EVT_TIMER = 0x80000000;

enum EFI_TIMER_DELAY : uint32_t { TimerRelative = 2 };
enum EFI_LOCATE_SEARCH_TYPE : uint32_t { ByProtocol = 2 };

struct EFI_BOOT_SERVICES {
  // clang-format off
  EFI_TABLE_HEADER Hdr;
  unused_slot RaiseTPL, RestoreTPL;
  EFI_STATUS (*AllocatePages)(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN pages,
                              EFI_PHYSICAL_ADDRESS* address);
  EFI_STATUS (*FreePages)(EFI_PHYSICAL_ADDRESS address, UINTN pages);
  EFI_STATUS (*GetMemoryMap)(UINTN* size, EFI_MEMORY_DESCRIPTOR* map, UINTN* key,
                             UINTN* descriptor_size, uint32_t* descriptor_version);
  EFI_STATUS (*AllocatePool)(EFI_MEMORY_TYPE type, UINTN size, void** buffer);
  EFI_STATUS (*FreePool)(void* buffer);
  EFI_STATUS (*CreateEvent)(uint32_t type, UINTN notify_level, void (*notify)(EFI_EVENT, void*),
                            void* context, EFI_EVENT* event);
  EFI_STATUS (*SetTimer)(EFI_EVENT event, EFI_TIMER_DELAY type, uint64_t hundreds_of_ns);
  EFI_STATUS (*WaitForEvent)(UINTN count, EFI_EVENT* events, UINTN* index);
  unused_slot SignalEvent;
  EFI_STATUS (*CloseEvent)(EFI_EVENT event);
  unused_slot CheckEvent;
  unused_slot InstallProtocolInterface, ReinstallProtocolInterface, UninstallProtocolInterface;
  EFI_STATUS (*HandleProtocol)(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface);
  unused_slot Reserved, RegisterProtocolNotify;
  EFI_STATUS (*LocateHandle)(EFI_LOCATE_SEARCH_TYPE how, const EFI_GUID* protocol, void* key,
                             UINTN* size, EFI_HANDLE* handles);
  EFI_STATUS (*LocateDevicePath)(const EFI_GUID* protocol, const EFI_DEVICE_PATH_PROTOCOL** path,
                                 EFI_HANDLE* handle);
  EFI_STATUS (*InstallConfigurationTable)(const EFI_GUID* id, void* table);
  unused_slot LoadImage, StartImage, Exit, UnloadImage;
  EFI_STATUS (*ExitBootServices)(EFI_HANDLE image, UINTN map_key);
  unused_slot GetNextMonotonicCount;
  EFI_STATUS (*Stall)(UINTN microseconds);
  unused_slot SetWatchdogTimer, ConnectController;
  EFI_STATUS (*DisconnectController)(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child);
  unused_slot OpenProtocol, CloseProtocol, OpenProtocolInformation;
  unused_slot ProtocolsPerHandle, LocateHandleBuffer;
  EFI_STATUS (*LocateProtocol)(const EFI_GUID* protocol, void* registration, void** interface);
  // clang-format on
};
static_assert(holds_on_target(offsetof(EFI_BOOT_SERVICES, AllocatePages) == 32 &&
                              offsetof(EFI_BOOT_SERVICES, CloseEvent) == 68 &&
                              offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 88 &&
                              offsetof(EFI_BOOT_SERVICES, LocateHandle) == 100 &&
                              offsetof(EFI_BOOT_SERVICES, ExitBootServices) == 128 &&
                              offsetof(EFI_BOOT_SERVICES, Stall) == 136 &&
                              offsetof(EFI_BOOT_SERVICES, DisconnectController) == 148 &&
                              offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 172));
