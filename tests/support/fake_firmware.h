// UEFI firmware for the host: real service tables, dirty memory, and an account of everything that
// the stub holds. It aborts on any misuse. One exists at a time, and resets the stub's variables.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "efi/uefi/file.h"
#include "efi/uefi/graphics.h"
#include "efi/uefi/loaded_image.h"
#include "efi/uefi/pci_io.h"
#include "efi/uefi/system_table.h"
#include "efi/uefi/tcg2.h"
#include "tools/files.h"

constexpr auto EFI_DEVICE_ERROR = static_cast<EFI_STATUS>(0x80000007);

using Mode = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

inline Mode direct_mode(uint32_t width, uint32_t height, int format = 1) {
  return {0, width, height, static_cast<EFI_GRAPHICS_PIXEL_FORMAT>(format), {}, width};
}

inline EFI_MEMORY_DESCRIPTOR free_region(uint64_t start, uint64_t size) {
  return {EfiConventionalMemory, start, 0, size / 4096, 0};
}

inline EFI_MEMORY_DESCRIPTOR runtime_region(uint64_t start, uint64_t pages) {
  return {EfiRuntimeServicesData, start, 0, pages, EFI_MEMORY_RUNTIME};
}

// Pages and pool. Both lie below 4 GiB, and ASan guards what is not allocated.
class FakeMemory {
 public:
  // Pages that are asked for by a highest address come from here. No others can be touched.
  static constexpr uint32_t backed_start = 0x50000000;
  static constexpr uint32_t backed_end = backed_start + 0x400000;

  struct Block {
    EFI_MEMORY_TYPE type;
    uint32_t size;
  };

  FakeMemory();

  void* allocate_pool(EFI_MEMORY_TYPE type, uint32_t size);
  void free_pool(void* buffer);
  bool allocate_pages_at(uint64_t start, uint64_t size);
  std::optional<uint64_t> allocate_pages_below(uint64_t limit, uint64_t size);
  void free_pages(uint64_t start, uint64_t size);

  // A copy in memory of the firmware's own.
  void* hold(std::span<const uint8_t> bytes);

  std::map<void*, Block> pool;
  std::map<uint64_t, uint64_t> pages;  // sizes in bytes, by address
  std::vector<Bytes> freed_pool;       // as each block was when it was freed
  std::vector<uint64_t> freed_page_bytes;
  uint32_t map_key = 1;

 private:
  void* take_from_pool(uint32_t size);

  uint32_t pool_next_ = backed_end;
};

class FakeFirmware {
 public:
  FakeFirmware();
  FakeFirmware(const FakeFirmware&) = delete;
  FakeFirmware& operator=(const FakeFirmware&) = delete;
  ~FakeFirmware();

  // Not terminated, and in a buffer of exactly their size.
  void set_load_options(std::u16string_view options);
  void set_raw_load_options(std::span<const uint8_t> options);

  void* add_table(const EFI_GUID& id, std::span<const uint8_t> contents);
  [[nodiscard]] void* table(const EFI_GUID& id) const;

  // Runs firmware_entry. Gives EFI_SUCCESS if it reached the hand-over.
  EFI_STATUS boot();

  // The machine.
  uint32_t cpsr = 0x1D3, sctlr = 0x00C5187D, hsctlr = 0x30C5183D, id_mmfr0 = 0x10201105;
  uint32_t descriptor_size = 48;
  std::vector<EFI_MEMORY_DESCRIPTOR> regions = {free_region(0x40000000, 0x4000000),
                                                runtime_region(0x5F000000, 3)};

  struct File {
    Bytes contents;
    std::optional<uint64_t> claimed_size{};
    bool is_folder = false;
  };
  std::map<std::u16string, File> files;
  std::optional<File> initrd;

  struct Display {
    std::vector<Mode> modes;
    uint32_t current = 0;
    uint64_t base = 0x60000000;
    bool is_console = false;
  };
  std::vector<Display> displays;
  bool key_pressed = true;

  struct PciDevice {
    uint32_t bus;
    uint16_t class_word;
    uint16_t command = 0x0007;
    bool connected = true;
  };
  std::vector<PciDevice> pci_devices;

  struct Variable {
    Bytes value;
    uint32_t attributes = 0;
  };
  std::map<std::u16string, Variable> variables;

  std::optional<uint8_t> random_byte;  // every byte of the random-number protocol, if there is one

  struct EventLog {
    uint64_t first, last;
  };
  std::map<EFI_TCG2_EVENT_LOG_FORMAT, EventLog> event_logs;  // there is a TPM if there are any

  // Faults. A service answers its queued statuses first; EFI_SUCCESS lets a call through.
  std::map<std::string, std::deque<EFI_STATUS>> answers;
  std::optional<size_t> failing_call;  // an index into `calls`

  std::function<void(const std::string& service)> on_call = [](const std::string&) {};

  // Regions that appear at each ExitBootServices in turn, which makes its key stale.
  std::deque<std::vector<EFI_MEMORY_DESCRIPTOR>> late_regions;

  // What the stub did.
  std::vector<std::string> calls;
  std::vector<std::u16string> console_chunks;
  std::string console;  // their low bytes, without carriage returns
  std::vector<uint64_t> page_limits;
  std::vector<EFI_MEMORY_DESCRIPTOR> virtual_map;
  std::vector<EFI_CONFIGURATION_TABLE> tables;
  int open_objects = 0;  // files and events
  uint64_t timer_ticks = 0;
  uint32_t stalled_us = 0;
  bool stack_guard_due = false;  // from the entry until bind_stack_guard
  bool boot_services_ended = false;
  struct {
    uint32_t kernel, tree, tree_size;
  } hand_over{};

  FakeMemory memory;
  EFI_SYSTEM_TABLE* system_table;
  EFI_LOADED_IMAGE_PROTOCOL image{};

 private:
  Bytes load_options_;
};

// For the fake's own files.
namespace fake {

FakeFirmware& firmware();
void require(bool condition, const char* misuse);

// Records a call, and gives the status with which it is to fail, if any.
EFI_STATUS enter(const std::string& service);

void add_protocol_services(EFI_BOOT_SERVICES& services);
void forget_protocols();

}  // namespace fake

#define ENTER_SERVICE(name)                                              \
  if (const EFI_STATUS injected = fake::enter(name); failed(injected)) { \
    return injected;                                                     \
  }
