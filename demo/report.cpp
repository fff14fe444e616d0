/*
 * Prints the state in which the kernel was entered. `report` combines registers saved at entry
 * with control registers that it reads itself, then passes the saved r2 on as the device tree's
 * address. What the tree says of the firmware decides whether the configuration tables are listed
 * too.
 */
#include "demo/report.h"

#include "boot/cpu.h"

struct entry_state {
  uint32_t r0, r1, r2;
  uint32_t address;
  uint32_t hcr, hcptr, hstr, hdcr, hvbar, vpidr;  // in HYP mode only
};

namespace {

// Modes other than HYP and SVC are reported as unexpected.
const char* mode_name(uint32_t psr) {
  if (is_hyp_mode(psr)) {
    return "HYP";
  }
  return (psr & PSR_MODE_MASK) == PSR_MODE_SVC ? "SVC" : "unexpected";
}

const char* masking(uint32_t bit) { return bit != 0 ? "masked" : "open"; }
const char* on_or_off(uint32_t bit) { return bit != 0 ? "on" : "off"; }

void report_control_register(const char* name, uint32_t value) {
  print("  MMU %s, data cache %s, instruction cache %s (%s %#010x)\n", on_or_off(value & SCTLR_M),
        on_or_off(value & SCTLR_C), on_or_off(value & SCTLR_I), name, value);
}

}  // namespace

extern "C" void report(const entry_state& state) {
  const uint32_t psr = read_cpsr();
  print("Demo kernel started at %#010x\n", state.address);
  print("  r0 %#010x, r1 %#010x, r2 %#010x\n", state.r0, state.r1, state.r2);
  print("  %s mode, IRQ %s, FIQ %s (CPSR %#010x)\n", mode_name(psr), masking(psr & PSR_I),
        masking(psr & PSR_F), psr);
  report_control_register("SCTLR", read_sctlr());
  // HSCTLR cannot be read from SVC mode, and the saved HYP registers hold nothing meaningful
  // there.
  if (is_hyp_mode(psr)) {
    report_control_register("HSCTLR", read_hsctlr());
    print("  HCR %#x, HCPTR %#x, HSTR %#x, HDCR %#x, HVBAR %#x, VPIDR %#x\n", state.hcr,
          state.hcptr, state.hstr, state.hdcr, state.hvbar, state.vpidr);
  }

  const firmware_handover firmware = report_device_tree(state.r2);
  // A system table at 0 means that no UEFI firmware handed over, so there is nothing to follow.
  if (firmware.system_table != 0) {
    report_configuration_tables(firmware);
  }
  print("Demo kernel done\n");
}
