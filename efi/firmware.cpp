#include "efi/firmware.h"

EFI_SYSTEM_TABLE* firmware_system_table = nullptr;

// A call is shorter than reaching the variable from the program counter.
[[gnu::noinline]] EFI_BOOT_SERVICES& boot_services() {
  return *firmware_system_table->BootServices;
}

void free_pool(void* buffer) { ignore(boot_services().FreePool(buffer)); }

EFI_STATUS locate_handles(const EFI_GUID& protocol, uint32_t* size, EFI_HANDLE* buffer) {
  return boot_services().LocateHandle(ByProtocol, &protocol, nullptr, size, buffer);
}

EFI_STATUS install_table(const EFI_GUID& id, void* table) {
  return boot_services().InstallConfigurationTable(&id, table);
}

void withdraw_table(const EFI_GUID& id) { ignore(install_table(id, nullptr)); }
