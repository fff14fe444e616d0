// Tells the kernel in what state the firmware entered the stub and in what state it left it.
#pragma once

#include <cstdint>

#include "efi/uefi/base.h"

constexpr EFI_GUID cpu_mode_table_id =
    make_guid(0xef79e4aa, 0x3c3d, 0x4989, 0xb902, 0x07a943e550d2);

// In HYP mode the control register is HSCTLR.
struct cpu_mode_record {
  uint32_t psr_at_entry;
  uint32_t sctlr_at_entry;
  uint32_t psr_at_exit;
  uint32_t sctlr_at_exit;
};
static_assert(sizeof(cpu_mode_record) == 16);

// Installs the record. Refuses a CPU without the long-descriptor page format, which the kernel
// uses.
EFI_STATUS check_cpu_and_record_state();

// Completes the record, once boot services have ended.
void record_exit_cpu_state();
