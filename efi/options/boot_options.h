// The words of the kernel's command line on which the stub itself acts.
#pragma once

#include <cstdint>

#include "efi/settings.h"
#include "efi/uefi/base.h"

struct boot_option_state {
  int32_t log_threshold = default_log_threshold;
  bool opt_nokaslr = !randomise_runtime_base;
  bool opt_efi_spare = false;
  bool opt_noinitrd = false;
  bool opt_nochunk = false;
  bool opt_novamap = false;
  bool opt_disable_early_pci_dma = false;
};

extern boot_option_state boot_options;

// Sets boot_options and the display request from the words before "--"; of two that disagree the
// later wins. Fails only for lack of memory.
EFI_STATUS scan_boot_options(const char* command_line);

bool opt_efi_spare_clear();
