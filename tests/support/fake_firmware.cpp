// The fake's system table and core services, and what the stub needs of the boot path.
#include "tests/support/fake_firmware.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "boot/cpu.h"
#include "boot/entry.h"
#include "efi/entry.h"
#include "efi/firmware.h"
#include "efi/memory/runtime_map.h"
#include "efi/options/boot_options.h"
#include "efi/options/display_request.h"
#include "efi/tables/secure_boot.h"

using fake::firmware;
using fake::require;

namespace {

// Set by the FakeFirmware constructor and cleared by its destructor. firmware() dereferences it
// without a check, so a service can be called only while a FakeFirmware is alive.
FakeFirmware* current = nullptr;
// Filled by boot() and used by uefi_handover_entry, so it is valid only while that boot() is still
// on the stack.
std::jmp_buf hand_over_point;
// Set by the first ExitBootServices, even one that fails. From then on enter() lets only a short
// list of services through.
bool exit_attempted = false;
// Only its address matters: it is the event that stands for a key press in WaitForEvent.
int key_event = 0;

EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN pages,
                          EFI_PHYSICAL_ADDRESS* address) {
  ENTER_SERVICE("AllocatePages");
  require(type == EfiLoaderData && pages > 0, "AllocatePages of no pages, or of the wrong type");
  // Widened before the multiplication, so the byte count is computed in 64 bits. Three pages give
  // 12288.
  const uint64_t size = uint64_t{pages} * 4096;
  if (how == AllocateAddress) {
    return firmware().memory.allocate_pages_at(*address, size) ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  // On entry the address holds the highest one that the caller accepts. It is noted here because
  // the result overwrites it below.
  firmware().page_limits.push_back(*address);
  // On failure the caller's address becomes 0xDEAD000, which lies below the backed range, so a
  // result used despite the status does not point at usable pages.
  const std::optional<uint64_t> found = firmware().memory.allocate_pages_below(*address, size);
  *address = found.value_or(0xDEAD000);
  return found ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// A release takes effect even when it is told to report a failure, which keeps the account exact.
EFI_STATUS free_pages(EFI_PHYSICAL_ADDRESS address, UINTN pages) {
  firmware().memory.free_pages(address, uint64_t{pages} * 4096);
  return fake::enter("FreePages");
}

EFI_STATUS allocate_from_pool(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
  ENTER_SERVICE("AllocatePool");
  *buffer = firmware().memory.allocate_pool(type, size);
  return *buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS return_to_pool(void* buffer) {
  // An installed table has to be withdrawn before its memory is freed, or the system table would
  // still point at it.
  require(std::ranges::count(firmware().tables, buffer, &EFI_CONFIGURATION_TABLE::VendorTable) == 0,
          "FreePool of an installed table");
  firmware().memory.free_pool(buffer);
  return fake::enter("FreePool");
}

EFI_STATUS get_memory_map(UINTN* size, EFI_MEMORY_DESCRIPTOR* map, UINTN* key, UINTN* stride,
                          uint32_t* version) {
  ENTER_SERVICE("GetMemoryMap");
  const auto& regions = firmware().regions;
  *stride = firmware().descriptor_size;
  // The exchange stores the needed size and compares the caller's old one with it. Two regions at
  // a stride of 48 need 96 bytes, so a caller that passes 0 gets 96 and EFI_BUFFER_TOO_SMALL, with
  // no key.
  if (std::exchange(*size, regions.size() * *stride) < regions.size() * *stride) {
    return EFI_BUFFER_TOO_SMALL;
  }
  for (size_t i = 0; i < regions.size(); ++i) {
    // Entries are placed by stride, not by the size of the structure. Bytes between the end of a
    // descriptor and the next one keep what the buffer held.
    memcpy(reinterpret_cast<uint8_t*>(map) + i * *stride, &regions[i], sizeof(regions[i]));
  }
  *key = firmware().memory.map_key;
  *version = 1;
  return EFI_SUCCESS;
}

EFI_STATUS exit_boot_services(EFI_HANDLE image, UINTN key) {
  FakeFirmware& f = firmware();
  require(image == &f.image, "ExitBootServices for another image");
  // Set before the service is entered, so an injected failure counts as an attempt too. This is
  // why enter() must list ExitBootServices itself among the calls that stay legal.
  exit_attempted = true;
  ENTER_SERVICE("ExitBootServices");
  // One batch is used up per call. If the caller passes key 5 and a batch is waiting, the key
  // becomes 6, the call fails, and the next GetMemoryMap shows the added regions with the new key.
  if (!f.late_regions.empty()) {
    f.regions.insert(f.regions.end(), f.late_regions[0].begin(), f.late_regions[0].end());
    f.late_regions.pop_front();
    ++f.memory.map_key;
  }
  f.boot_services_ended = key == f.memory.map_key;
  return f.boot_services_ended ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

void set_table(const EFI_GUID& id, void* table) {
  FakeFirmware& f = firmware();
  // Dropping the old entry first keeps one entry per GUID. A null table therefore just removes it.
  std::erase_if(f.tables, [&](const auto& entry) { return entry.VendorGuid == id; });
  if (table != nullptr) {
    f.tables.push_back({id, table});
  }
  // Published again after each change, since the vector may have moved its storage.
  f.system_table->ConfigurationTable = f.tables.data();
  f.system_table->NumberOfTableEntries = f.tables.size();
}

EFI_STATUS install_configuration_table(const EFI_GUID* id, void* table) {
  // Withdrawal has a name of its own because it stays legal after a failed exit while installing
  // does not. It also takes effect when a failure is reported, whereas a failed installation
  // changes nothing.
  const EFI_STATUS status = fake::enter(table != nullptr ? "InstallTable" : "WithdrawTable");
  if (table == nullptr || !failed(status)) {
    set_table(*id, table);
  }
  return status;
}

EFI_STATUS create_event(uint32_t type, UINTN, void (*)(EFI_EVENT, void*), void*, EFI_EVENT* event) {
  ENTER_SERVICE("CreateEvent");
  require(type == 0x80000000, "an event that is not a timer");
  *event = &firmware().timer_ticks;
  ++firmware().open_objects;
  return EFI_SUCCESS;
}

EFI_STATUS wait_for_event(UINTN count, EFI_EVENT* events, UINTN* index) {
  ENTER_SERVICE("WaitForEvent");
  // A pressed key wins over the timer. With the events {key, timer} and no key pressed, the index
  // is 1. If the signalled event is not in the list, find gives count and the check below aborts
  // instead of hanging.
  void* const signalled =
      firmware().key_pressed ? static_cast<void*>(&key_event) : &firmware().timer_ticks;
  *index = std::find(events, events + count, signalled) - events;
  require(*index < count, "a wait that would never end");
  return EFI_SUCCESS;
}

EFI_STATUS set_virtual_address_map(UINTN size, UINTN stride, uint32_t version,
                                   EFI_MEMORY_DESCRIPTOR* map) {
  require(firmware().boot_services_ended && stride == firmware().descriptor_size && version == 1,
          "SetVirtualAddressMap too early, or with another layout");
  ENTER_SERVICE("SetVirtualAddressMap");
  for (const EFI_MEMORY_DESCRIPTOR& region : MemoryMap(map, size, stride)) {
    firmware().virtual_map.push_back(region);
  }
  return EFI_SUCCESS;
}

EFI_STATUS get_variable(const char16_t* name, const EFI_GUID* vendor, uint32_t* attributes,
                        UINTN* size, void* data) {
  require(*size == 1, "DataSize is not 1");
  ENTER_SERVICE("GetVariable");
  const auto found = firmware().variables.find(name);
  // The owner depends on the first letter of the name. A known name that is asked for under the
  // other GUID is reported as not found, just like an unknown one.
  const EFI_GUID owner = name[0] == 'M'
                             ? make_guid(0x605dab50, 0xe046, 0x4300, 0xabb6, 0x3dd810dd8b23)
                             : make_guid(0x8be4df61, 0x93ca, 0x11d2, 0xaa0d, 0x00e098032b8c);
  if (found == firmware().variables.end() || *vendor != owner) {
    return EFI_NOT_FOUND;
  }
  const Bytes& value = found->second.value;
  // As with the memory map, the needed size is always written back. A two-byte value gives size 2
  // and EFI_BUFFER_TOO_SMALL, and an empty one succeeds with size 0.
  if (std::exchange(*size, value.size()) < value.size()) {
    return EFI_BUFFER_TOO_SMALL;
  }
  std::ranges::copy(value, static_cast<uint8_t*>(data));
  if (attributes != nullptr) {
    *attributes = found->second.attributes;
  }
  return EFI_SUCCESS;
}

EFI_STATUS output_string(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const char16_t* text) {
  // The text is recorded before a status is chosen, so output that reports a failure still shows
  // up in the console.
  for (const char16_t unit : firmware().console_chunks.emplace_back(text)) {
    if (unit != '\r') {
      firmware().console += static_cast<char>(unit);
    }
  }
  return fake::enter("OutputString");
}

EFI_BOOT_SERVICES make_boot_services() {
  EFI_BOOT_SERVICES services{};
  services.AllocatePages = allocate_pages;
  services.FreePages = free_pages;
  services.GetMemoryMap = get_memory_map;
  services.AllocatePool = allocate_from_pool;
  services.FreePool = return_to_pool;
  services.InstallConfigurationTable = install_configuration_table;
  services.ExitBootServices = exit_boot_services;
  services.CreateEvent = create_event;
  services.WaitForEvent = wait_for_event;
  // No time passes: the ticks are only kept for inspection, and WaitForEvent treats the timer as
  // already due.
  services.SetTimer = [](EFI_EVENT, EFI_TIMER_DELAY, uint64_t ticks) {
    firmware().timer_ticks = ticks;
    return fake::enter("SetTimer");
  };
  services.CloseEvent = [](EFI_EVENT) {
    --firmware().open_objects;
    return fake::enter("CloseEvent");
  };
  services.Stall = [](UINTN microseconds) {
    firmware().stalled_us += microseconds;
    return fake::enter("Stall");
  };
  fake::add_protocol_services(services);
  return services;
}

EFI_SYSTEM_TABLE make_system_table() {
  // These are static because the returned table points at them. Successive firmwares share them,
  // which works because the services reach their state through firmware().
  static EFI_BOOT_SERVICES boot = make_boot_services();
  static EFI_RUNTIME_SERVICES runtime{};
  runtime.SetVirtualAddressMap = set_virtual_address_map;
  runtime.GetVariable = get_variable;
  static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL output{nullptr, output_string};
  static EFI_SIMPLE_TEXT_INPUT_PROTOCOL input{
      nullptr, [](auto*, auto*) { return fake::enter("ReadKeyStroke"); }, &key_event};

  EFI_SYSTEM_TABLE table{};
  // Eight characters exactly, without the terminating zero of the literal.
  memcpy(&table.Hdr.Signature, "IBI SYST", 8);
  table.ConIn = &input;
  table.ConOut = &output;
  table.BootServices = &boot;
  table.RuntimeServices = &runtime;
  return table;
}

}  // namespace

FakeFirmware& fake::firmware() { return *current; }

void fake::require(bool condition, const char* misuse) {
  if (!condition) {
    fprintf(stderr, "fake firmware: %s\n", misuse);
    abort();
  }
}

EFI_STATUS fake::enter(const std::string& service) {
  static const std::set<std::string> legal_after_failed_exit = {
      "GetMemoryMap", "ExitBootServices", "FreePool", "FreePages", "WithdrawTable", "OutputString"};
  FakeFirmware& f = firmware();
  // Once boot services have ended only SetVirtualAddressMap may be called. Between a failed exit
  // and a successful one, only the listed services may.
  require(f.boot_services_ended ? service == "SetVirtualAddressMap"
                                : !exit_attempted || legal_after_failed_exit.contains(service),
          "a call that is illegal after ExitBootServices");
  require(!f.stack_guard_due, "the stub went to work before libfdt's stack guard was bound");

  // Recorded before the hook runs, so the hook finds its own call last in the list. The hook in
  // turn runs before a status is chosen, so an answer that it queues can apply to this very call.
  f.calls.push_back(service);
  f.on_call(service);
  // The index of this call, so a failing_call of 0 fails the first one. Such a failure leaves the
  // queued answers untouched.
  if (f.failing_call == f.calls.size() - 1) {
    return EFI_DEVICE_ERROR;
  }
  EFI_STATUS status = EFI_SUCCESS;
  if (std::deque<EFI_STATUS>& queue = f.answers[service]; !queue.empty()) {
    status = queue.front();
    queue.pop_front();
  }
  return status;
}

FakeFirmware::FakeFirmware()
    : system_table(new (memory.hold(Bytes(sizeof(EFI_SYSTEM_TABLE))))
                       EFI_SYSTEM_TABLE(make_system_table())) {
  // Set only now, after the members are built, so nothing that runs in the initialiser list may
  // use firmware().
  require(std::exchange(current, this) == nullptr, "two at once");
  // The address of the file map is the handle on which interface_on offers the file system.
  image.DeviceHandle = &files;
  exit_attempted = false;

  // Set here so that parts of the stub can be exercised without boot(), which clears it again.
  firmware_system_table = system_table;
  boot_options = {};
  display_request = {};
  runtime_va_base = default_runtime_va_base;
  identity_runtime_map = false;
}

FakeFirmware::~FakeFirmware() {
  // The interfaces refer to members of this object, so they are dropped before those members go.
  fake::forget_protocols();
  current = nullptr;
}

void FakeFirmware::set_load_options(std::u16string_view options) {
  set_raw_load_options({reinterpret_cast<const uint8_t*>(options.data()), 2 * options.size()});
}

void FakeFirmware::set_raw_load_options(std::span<const uint8_t> options) {
  // Owned here, so a later call replaces the buffer and the pointer from an earlier one is no
  // longer valid.
  load_options_ = Bytes(options.begin(), options.end());
  image.LoadOptions = reinterpret_cast<const char16_t*>(load_options_.data());
  image.LoadOptionsSize = options.size();
}

void* FakeFirmware::add_table(const EFI_GUID& id, std::span<const uint8_t> contents) {
  // Held memory is not entered in the pool account, so an attempt to free this copy as pool
  // aborts.
  void* copy = memory.hold(contents);
  set_table(id, copy);
  return copy;
}

void* FakeFirmware::table(const EFI_GUID& id) const {
  const auto found = std::ranges::find(tables, id, &EFI_CONFIGURATION_TABLE::VendorGuid);
  return found != tables.end() ? found->VendorTable : nullptr;
}

EFI_STATUS FakeFirmware::boot() {
  // Cleared so that the stub has to set it from the argument of its entry point.
  firmware_system_table = nullptr;
  stack_guard_due = true;
  // Returns 0 when first called and 1 when uefi_handover_entry jumps back, so the branch is the
  // successful hand-over.
  if (setjmp(hand_over_point) != 0) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS status = firmware_entry(&image, system_table);
  // A plain return is right only for a failure that leaves boot services running.
  require(failed(status) && !boot_services_ended, "the stub returned when it must not");
  return status;
}

uint32_t read_cpsr() { return firmware().cpsr; }
uint32_t read_sctlr() { return firmware().sctlr; }
uint32_t read_id_mmfr0() { return firmware().id_mmfr0; }

uint32_t read_hsctlr() {
  require(is_hyp_mode(firmware().cpsr), "HSCTLR read outside HYP mode");
  return firmware().hsctlr;
}

void bind_stack_guard() { firmware().stack_guard_due = false; }

// Jumps, because unwinding would run the guards that a real hand-over never reaches.
void uefi_handover_entry(uint32_t kernel_image_address, uint32_t tree, uint32_t tree_size) {
  require(firmware().boot_services_ended, "a hand-over with boot services running");
  firmware().hand_over = {kernel_image_address, tree, tree_size};
  std::longjmp(hand_over_point, 1);
}
