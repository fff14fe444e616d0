/*
 * What stays behind in HYP mode while the boot path runs in SVC: a hypervisor-call service through
 * which the boot path gets back up to start the kernel.
 *
 * A call is HVC #0 with the function in r0 and its argument in r1. The result comes back in r0.
 */
#include "boot/asm.inc"

#define HYP_CALL_SET_VECTOR_BASE	0
#define HYP_CALL_BRANCH			1

	.equ	hyp_call_bad_function, 0x0BADCA11

	.section .boot.hyp_stub, "ax"

/*
 * In HYP mode, installs the service and leaves HYP state neutral for the kernel: no traps, no
 * translation, no caches. In any other mode, does nothing. Clobbers r4, r7. No stack.
 */
func prepare_hyp_for_kernel
	test_hyp_mode cpsr, r4
	bxne	lr

	adr	r7, hyp_call_vectors
	write_cp15 r7, HVBAR

	mov	r7, #0
	write_cp15 r7, HCR
	write_cp15 r7, HCPTR
	write_cp15 r7, HSTR
	write_cp15 r7, HSCTLR

	read_cp15 r7, HDCR
	and	r7, r7, #HDCR_HPMN
	write_cp15 r7, HDCR

	/* Nothing has run at PL1 yet, so its control register may hold anything. */
	read_cp15 r7, SCTLR
	orr	r7, r7, #SCTLR_CP15BEN
	bic	r7, r7, #SCTLR_ITD | SCTLR_SED
	bic	r7, r7, #SCTLR_WXN | SCTLR_UWXN
	write_cp15 r7, SCTLR

	/* PL1 reads its identity from these two; the processor table depends on it. */
	read_cp15 r7, MIDR
	write_cp15 r7, VPIDR
	read_cp15 r7, MPIDR
	write_cp15 r7, VMPIDR

	read_cp15 r7, ID_PFR1
	tst	r7, #ID_PFR1_GIC
	bxeq	lr

	read_cp15 r7, ICC_HSRE
	orr	r7, r7, #ICC_HSRE_SRE | ICC_HSRE_ENABLE
	write_cp15 r7, ICC_HSRE
	isb

	/* The secure side may forbid the GIC's system registers; then ICH_HCR is out of reach. */
	read_cp15 r7, ICC_HSRE
	tst	r7, #ICC_HSRE_SRE
	bxeq	lr
	mov	r7, #0
	write_cp15 r7, ICH_HCR
	bx	lr
endfunc prepare_hyp_for_kernel

/* Takes everything that arrives from a lower mode for a call. */
local_func hyp_call_handler
	cmp	r0, #HYP_CALL_BRANCH
	bxeq	r1
	cmp	r0, #HYP_CALL_SET_VECTOR_BASE
	bne	1f
	write_cp15 r1, HVBAR
	eret
1:	movw	r0, #:lower16:hyp_call_bad_function
	movt	r0, #:upper16:hyp_call_bad_function
	eret
endfunc hyp_call_handler

/* Sets HVBAR to r0 and returns 0. Clobbers r1. */
func hyp_call_set_vector_base
	mov	r1, r0
	mov	r0, #HYP_CALL_SET_VECTOR_BASE
	hvc	#0
	bx	lr
endfunc hyp_call_set_vector_base

/* Continues at r0 in HYP mode; an exception return from there comes back here. Clobbers r0, r1. */
func hyp_call_branch
	mov	r1, r0
	mov	r0, #HYP_CALL_BRANCH
	hvc	#0
	bx	lr
endfunc hyp_call_branch

	hyp_vector_table hyp_call_vectors, from_hyp=., from_svc=hyp_call_handler
