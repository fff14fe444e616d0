#include "efi/tables/cpu_state.h"

#include "boot/cpu.h"
#include "efi/console/console.h"
#include "efi/firmware.h"
#include "lib/scope_guard.h"

namespace {

cpu_mode_record* cpu_mode_record_ptr = nullptr;

// The field is signed: from 8 on it counts as negative.
bool cpu_has_lpae() {
  const uint32_t vmsa = read_id_mmfr0() & ID_MMFR0_VMSA;
  return vmsa >= 5 && vmsa < 8;
}

}  // namespace

EFI_STATUS check_cpu_and_record_state() {
  const uint32_t psr = read_cpsr();
  const uint32_t control = read_control_register(psr);
  log_info("Entering in %s mode with MMU %sabled\n", is_hyp_mode(psr) ? "HYP" : "SVC",
           (control & SCTLR_M) != 0 ? "en" : "dis");

  EFI_STATUS status = allocate_pool(EfiLoaderData, sizeof(cpu_mode_record), &cpu_mode_record_ptr);
  if (failed(status)) {
    log_error("allocate_pool() failed\n");
    return status;
  }
  ScopeGuard release_record{[] { free_pool(cpu_mode_record_ptr); }};
  *cpu_mode_record_ptr = {
      .psr_at_entry = psr, .sctlr_at_entry = control, .psr_at_exit = 0, .sctlr_at_exit = 0};

  if (status = install_table(cpu_mode_table_id, cpu_mode_record_ptr); failed(status)) {
    log_error("install_configuration_table() failed\n");
    return status;
  }
  if (!cpu_has_lpae()) {
    log_error("This LPAE kernel is not supported by your CPU\n");
    withdraw_table(cpu_mode_table_id);
    return EFI_UNSUPPORTED;
  }
  release_record.cancel();
  return EFI_SUCCESS;
}

void record_exit_cpu_state() {
  const uint32_t psr = read_cpsr();
  cpu_mode_record_ptr->psr_at_exit = psr;
  cpu_mode_record_ptr->sctlr_at_exit = read_control_register(psr);
}
