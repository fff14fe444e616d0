#include "efi/devicetree/files.h"

#include <cstring>
#include <span>

#include "efi/console/console.h"
#include "efi/firmware.h"
#include "efi/memory/pages.h"
#include "efi/uefi/file.h"
#include "lib/address.h"
#include "lib/scope_guard.h"

namespace {

constexpr uint32_t max_name_length = 255;

// Holds the name to open, until GetInfo overwrites all of it.
struct file_info_area {
  EFI_FILE_INFO info;
  char16_t FileName[max_name_length + 1];
};
static_assert(sizeof(file_info_area) == 0x250);

struct file_buffer {
  uint32_t soft_max_address;
  uint32_t hard_max_address;
  uint32_t address = 0;
  uint32_t total = 0;
};

// The place for a build that wants other load options than the firmware's.
void load_options_override_hook(const char16_t** /*options*/, uint32_t* /*size*/) {}

std::u16string_view load_options_of(const EFI_LOADED_IMAGE_PROTOCOL& image) {
  const char16_t* options = image.LoadOptions;
  uint32_t size = image.LoadOptionsSize;
  load_options_override_hook(&options, &size);
  return {options, options != nullptr ? size / sizeof(char16_t) : 0};
}

// The prefix counts anywhere, also inside a word, but only if something follows it.
bool skip_past_prefix(std::u16string_view& options, std::u16string_view prefix) {
  for (; options.size() > prefix.size(); options.remove_prefix(1)) {
    if (memcmp(options.data(), prefix.data(), prefix.size() * sizeof(char16_t)) == 0) {
      options.remove_prefix(prefix.size());
      return true;
    }
  }
  return false;
}

void take_file_name(std::u16string_view& options, char16_t* name) {
  while (!options.empty() && (options.front() == '/' || options.front() == '\\')) {
    options.remove_prefix(1);
  }
  uint32_t length = 0;
  while (length < max_name_length && !options.empty()) {
    const char16_t unit = options.front();
    options.remove_prefix(1);
    if (unit == 0 || unit == ' ' || unit == '\n') {
      break;
    }
    name[length++] = unit == '/' ? u'\\' : unit;
  }
  name[length] = 0;
}

void close_file(EFI_FILE_PROTOCOL* file) {
  if (file != nullptr) {
    ignore(file->Close(file));
  }
}

EFI_STATUS open_boot_volume(const EFI_LOADED_IMAGE_PROTOCOL& image, EFI_FILE_PROTOCOL** root) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* volume = nullptr;
  if (const EFI_STATUS status = handle_protocol(image.DeviceHandle, &volume); failed(status)) {
    log_error("Failed to handle fs_proto\n");
    return status;
  }
  EFI_FILE_PROTOCOL* opened = nullptr;
  if (const EFI_STATUS status = volume->OpenVolume(volume, &opened); failed(status)) {
    log_error("Failed to open volume\n");
    return status;
  }
  *root = opened;
  return EFI_SUCCESS;
}

EFI_STATUS allocate_within_limits(const file_buffer& buffer, uint32_t size, uint32_t* address) {
  if (buffer.soft_max_address < buffer.hard_max_address) {
    const EFI_STATUS status = alloc_pages_below(size, address, buffer.soft_max_address);
    if (status != EFI_OUT_OF_RESOURCES) {
      return status;
    }
  }
  return alloc_pages_below(size, address, buffer.hard_max_address);
}

// Moves the buffer if its last page lacks the room. A failure leaves it as it was.
EFI_STATUS grow(file_buffer& buffer, uint64_t more) {
  if (more > UINT32_MAX - buffer.total) {
    return EFI_OUT_OF_RESOURCES;
  }
  const auto new_total = static_cast<uint32_t>(buffer.total + more);
  if (pages_for(new_total) > pages_for(buffer.total)) {
    uint32_t address = 0;
    if (const EFI_STATUS status = allocate_within_limits(buffer, new_total, &address);
        failed(status)) {
      return status;
    }
    if (buffer.total != 0) {
      memcpy(pointer_at(address), pointer_at(buffer.address), buffer.total);
      free_page_span(buffer.total, buffer.address);
    }
    buffer.address = address;
  }
  buffer.total = new_total;
  return EFI_SUCCESS;
}

EFI_STATUS read_fully(EFI_FILE_PROTOCOL* file, std::span<uint8_t> rest) {
  while (!rest.empty()) {
    auto count = static_cast<UINTN>(rest.size());
    if (const EFI_STATUS status = file->Read(file, &count, rest.data()); failed(status)) {
      return status;
    }
    if (count == 0 || count > rest.size()) {
      return EFI_LOAD_ERROR;
    }
    rest = rest.subspan(count);
  }
  return EFI_SUCCESS;
}

EFI_STATUS append_file(EFI_FILE_PROTOCOL* root, file_info_area& area, file_buffer& buffer) {
  EFI_FILE_PROTOCOL* file = nullptr;
  EFI_STATUS status = root->Open(root, &file, area.FileName, EFI_FILE_MODE_READ, 0);
  if (failed(status)) {
    log_error("Failed to open file: %ls\n", area.FileName);
    return status;
  }
  const ScopeGuard close{[&] { close_file(file); }};

  UINTN info_size = sizeof(area);
  if (status = file->GetInfo(file, &EFI_FILE_INFO_ID, &info_size, &area); failed(status)) {
    log_error("Failed to get file info\n");
    return status;
  }
  // A folder opens as a file does, but reading it gives its entries.
  if ((area.info.Attribute & EFI_FILE_DIRECTORY) != 0) {
    log_error("Failed to read file\n");
    return EFI_LOAD_ERROR;
  }
  const uint32_t offset = buffer.total;
  if (status = grow(buffer, area.info.FileSize); failed(status)) {
    log_error("Failed to allocate memory for files\n");
    return status;
  }
  status = read_fully(file, {pointer_at(buffer.address + offset), buffer.total - offset});
  if (failed(status)) {
    log_error("Failed to read file\n");
  }
  return status;
}

}  // namespace

EFI_STATUS load_files_named_by_option(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                      std::u16string_view prefix, uint32_t soft_max_address,
                                      uint32_t hard_max_address, uint32_t* address,
                                      uint32_t* size) {
  if (address == nullptr || size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  file_buffer buffer{soft_max_address, hard_max_address};
  ScopeGuard release_buffer{[&] { free_page_span(buffer.total, buffer.address); }};
  EFI_FILE_PROTOCOL* root = nullptr;
  const ScopeGuard close_root{[&] { close_file(root); }};

  for (std::u16string_view options = load_options_of(image); skip_past_prefix(options, prefix);) {
    file_info_area area;
    take_file_name(options, area.FileName);
    EFI_STATUS status = root == nullptr ? open_boot_volume(image, &root) : EFI_SUCCESS;
    if (!failed(status)) {
      status = append_file(root, area, buffer);
    }
    if (failed(status)) {
      return status;
    }
  }

  release_buffer.cancel();
  *address = buffer.address;
  *size = buffer.total;
  return EFI_SUCCESS;
}
