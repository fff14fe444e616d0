#include "efi/options/boot_options.h"

#include <cstring>

#include "efi/firmware.h"
#include "efi/options/command_line.h"
#include "efi/options/display_request.h"
#include "efi/options/words.h"

boot_option_state boot_options;

namespace {

constexpr int32_t quiet_log_threshold = 4;
constexpr int32_t debug_log_threshold = 10;

bool equals(const char* left, const char* right) { return strcmp(left, right) == 0; }

void apply_efi_list(const char* list) {
  boot_options.opt_nochunk = option_list_contains(list, "nochunk");
  boot_options.opt_novamap = option_list_contains(list, "novamap");
  boot_options.opt_efi_spare = false;
  if (option_list_contains(list, "disable_early_pci_dma")) {
    boot_options.opt_disable_early_pci_dma = true;
  }
  if (option_list_contains(list, "no_disable_early_pci_dma")) {
    boot_options.opt_disable_early_pci_dma = false;
  }
  if (option_list_contains(list, "debug")) {
    boot_options.log_threshold = debug_log_threshold;
  }
}

void apply_word(const char* name, const char* value) {
  if (equals(name, "nokaslr")) {
    boot_options.opt_nokaslr = true;
  } else if (equals(name, "quiet")) {
    boot_options.log_threshold = quiet_log_threshold;
  } else if (equals(name, "noinitrd")) {
    boot_options.opt_noinitrd = true;
  } else if (equals(name, "efi") && value != nullptr) {
    apply_efi_list(value);
  } else if (equals(name, "video") && value != nullptr && take_prefix(value, "efifb:")) {
    parse_efifb_request(value);
  }
}

}  // namespace

EFI_STATUS scan_boot_options(const char* command_line) {
  if (command_line == nullptr) {
    return EFI_SUCCESS;
  }

  // Words are cut apart in place, and the kernel must get the line whole.
  const auto length = static_cast<uint32_t>(strnlen(command_line, max_command_line_length));
  char* copy = nullptr;
  if (const EFI_STATUS status = allocate_pool(EfiLoaderData, length + 1, &copy); failed(status)) {
    return status;
  }
  memcpy(copy, command_line, length);
  copy[length] = '\0';

  for (char* position = skip_blank_chars(copy); *position != '\0';) {
    char* name = nullptr;
    char* value = nullptr;
    position = take_next_word(position, &name, &value);
    if (equals(name, "--") && value == nullptr) {
      break;
    }
    apply_word(name, value);
  }
  free_pool(copy);
  return EFI_SUCCESS;
}

bool opt_efi_spare_clear() { return !boot_options.opt_efi_spare; }
