#include "efi/tables/pci.h"

#include "efi/console/console.h"
#include "efi/firmware.h"
#include "efi/uefi/pci_io.h"
#include "lib/scope_guard.h"

namespace {

// Words of the configuration space
constexpr uint32_t command_offset = 0x04;
constexpr uint32_t class_offset = 0x0A;

constexpr uint16_t command_bus_master = 0x0004;
constexpr uint16_t class_vga = 0x0300;
constexpr uint16_t class_bridge = 0x0604;

EFI_PCI_IO_PROTOCOL* device_of(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* device = nullptr;
  return failed(handle_protocol(handle, &device)) ? nullptr : device;
}

bool read_word(EFI_PCI_IO_PROTOCOL* device, uint32_t offset, uint16_t* word) {
  return !failed(device->Pci.Read(device, EfiPciIoWidthUint16, offset, 1, word));
}

bool is_behind_bridge(EFI_PCI_IO_PROTOCOL* device) {
  UINTN segment = 0, bus = 0, slot = 0, function = 0;
  return !failed(device->GetLocation(device, &segment, &bus, &slot, &function)) && bus != 0;
}

// A VGA controller keeps its driver, since the framebuffer may depend on it.
void disconnect_if_behind_bridge(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* device = device_of(handle);
  uint16_t device_class = 0;
  if (device != nullptr && is_behind_bridge(device) &&
      read_word(device, class_offset, &device_class) && device_class != class_vga) {
    ignore(boot_services().DisconnectController(handle, nullptr, nullptr));
  }
}

void stop_bus_mastering_if_bridge(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* device = device_of(handle);
  uint16_t device_class = 0;
  uint16_t command = 0;
  if (device == nullptr || !read_word(device, class_offset, &device_class) ||
      device_class != class_bridge || !read_word(device, command_offset, &command) ||
      (command & command_bus_master) == 0) {
    return;
  }
  command &= ~command_bus_master;
  if (failed(device->Pci.Write(device, EfiPciIoWidthUint16, command_offset, 1, &command))) {
    log_error("Failed to disable PCI busmastering\n");
  }
}

void report_lookup_failure() { log_error("Failed to locate PCI I/O handles'\n"); }

}  // namespace

void quiesce_pci_bridges() {
  uint32_t size = 0;
  if (const EFI_STATUS status = locate_handles(EFI_PCI_IO_PROTOCOL::guid, &size, nullptr);
      status != EFI_BUFFER_TOO_SMALL) {
    if (failed(status) && status != EFI_NOT_FOUND) {
      report_lookup_failure();
    }
    return;
  }

  EFI_HANDLE* buffer = nullptr;
  if (failed(allocate_pool(EfiLoaderData, size, &buffer))) {
    log_error("Failed to allocate memory for 'pci_handle'\n");
    return;
  }
  const ScopeGuard release_buffer{[&] { free_pool(buffer); }};
  if (failed(locate_handles(EFI_PCI_IO_PROTOCOL::guid, &size, buffer))) {
    report_lookup_failure();
    return;
  }

  // Drivers may still need DMA to shut their devices down, so all of them go first.
  for (EFI_HANDLE handle : handles_in(buffer, size)) {
    disconnect_if_behind_bridge(handle);
  }
  for (EFI_HANDLE handle : handles_in(buffer, size)) {
    stop_bus_mastering_if_bridge(handle);
  }
}
