// The fields of the ARMv7-A registers that the image uses, for C++ and assembly alike.
#pragma once

// CPSR and SPSR
#define PSR_MODE_MASK 0x1F
#define PSR_MODE_SVC 0x13
#define PSR_MODE_HYP 0x1A
#define PSR_MODE_PRIVILEGED 0x03  // only user mode has neither bit
#define PSR_F (1 << 6)
#define PSR_I (1 << 7)
#define PSR_A (1 << 8)

// SCTLR, the control register of older cores, and HSCTLR where it has the field
#define SCTLR_M (1 << 0)  // MMU or protection unit
#define SCTLR_A (1 << 1)  // alignment faults
#define SCTLR_C (1 << 2)  // data cache
#define SCTLR_W (1 << 3)  // write buffer
#define SCTLR_P (1 << 4)  // older cores: 32-bit exception handlers
#define SCTLR_D (1 << 5)  // older cores: 32-bit addresses
#define SCTLR_CP15BEN (1 << 5)
#define SCTLR_ITD (1 << 7)
#define SCTLR_SED (1 << 8)
#define SCTLR_I (1 << 12)   // instruction cache
#define SCTLR_RR (1 << 14)  // round-robin replacement
#define SCTLR_WXN (1 << 19)
#define SCTLR_UWXN (1 << 20)
#define SCTLR_U (1 << 22)  // unaligned access
#define SCTLR_TRE (1 << 28)
#define SCTLR_TE (1 << 30)  // exceptions are taken in Thumb state

#define TTBCR_N 0x7
#define TTBCR_PD0 (1 << 4)
#define TTBCR_EAE (1 << 31)

#define DACR_ALL_MANAGER 0xFFFFFFFF
#define DACR_DOMAIN0_CLIENT 0xFFFFFFFD

#define ID_MMFR0_VMSA 0xF
#define ID_MMFR1_L1HVD (0xF << 16)  // whole-cache operations
#define ID_PFR1_GIC (0xF << 28)

#define CTR_DMINLINE_SHIFT 16
#define CTR_DMINLINE (0xF << CTR_DMINLINE_SHIFT)

// CTR as cores before ARMv7 lay it out
#define CTR_DLEN_SHIFT 12
#define CTR_DLEN (0x3 << CTR_DLEN_SHIFT)
#define CTR_DM (1 << 14)
#define CTR_DSIZE_SHIFT 18
#define CTR_DSIZE (0x7 << CTR_DSIZE_SHIFT)

#define HDCR_HPMN 0x1F

#define ICC_HSRE_SRE (1 << 0)
#define ICC_HSRE_ENABLE (1 << 3)
