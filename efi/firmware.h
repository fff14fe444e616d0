// The way to the firmware, and typed forms of the services that many steps use.
#pragma once

#include <span>

#include "efi/uefi/system_table.h"

extern EFI_SYSTEM_TABLE* firmware_system_table;

EFI_BOOT_SERVICES& boot_services();
inline EFI_RUNTIME_SERVICES& runtime_services() { return *firmware_system_table->RuntimeServices; }

// The memory is dirty.
template <typename T>
EFI_STATUS allocate_pool(EFI_MEMORY_TYPE type, uint32_t size, T** buffer) {
  return boot_services().AllocatePool(type, size, reinterpret_cast<void**>(buffer));
}

void free_pool(void* buffer);

template <typename Protocol>
EFI_STATUS handle_protocol(EFI_HANDLE handle, Protocol** interface) {
  return boot_services().HandleProtocol(handle, &Protocol::guid,
                                        reinterpret_cast<void**>(interface));
}

template <typename Protocol>
EFI_STATUS locate_protocol(Protocol** interface) {
  return boot_services().LocateProtocol(&Protocol::guid, nullptr,
                                        reinterpret_cast<void**>(interface));
}

// With no buffer, EFI_BUFFER_TOO_SMALL says that there are handles, and `size` how many bytes.
EFI_STATUS locate_handles(const EFI_GUID& protocol, uint32_t* size, EFI_HANDLE* buffer);

inline std::span<EFI_HANDLE> handles_in(EFI_HANDLE* buffer, uint32_t size) {
  return {buffer, size / sizeof(EFI_HANDLE)};
}

// Replaces any table that has this identifier.
EFI_STATUS install_table(const EFI_GUID& id, void* table);
void withdraw_table(const EFI_GUID& id);
