// The CPU registers that C++ reads. Host tests link their own.
#pragma once

#include <cstdint>

#include "boot/arm.h"

extern "C" {
uint32_t read_cpsr();
uint32_t read_sctlr();
uint32_t read_hsctlr();  // in HYP mode only
uint32_t read_id_mmfr0();
}

constexpr bool is_hyp_mode(uint32_t psr) { return (psr & PSR_MODE_MASK) == PSR_MODE_HYP; }

// The control register that governs the mode which `psr` names.
inline uint32_t read_control_register(uint32_t psr) {
  return is_hyp_mode(psr) ? read_hsctlr() : read_sctlr();
}
