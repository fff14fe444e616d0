/* The demo kernel: it reports what it was handed, and switches the machine off. */
#include "boot/asm.inc"

#define PSCI_SYSTEM_OFF	0x84000008

	.arch_extension sec
	.section .start, "ax"

/* Pushes an entry_state. The stack takes the page table's place, so the kernel stays unchanged. */
func start
	adr	r3, start
	mov	sp, r3
	test_hyp_mode cpsr, r4
	bne	1f
	read_cp15 r5, HCR
	read_cp15 r6, HCPTR
	read_cp15 r7, HSTR
	read_cp15 r8, HDCR
	read_cp15 r9, HVBAR
	read_cp15 r10, VPIDR
1:	push	{r0-r3, r5-r10}
	mov	r0, sp
	bl	report

	/* QEMU serves the call from the level above ours. */
	ldr	r0, =PSCI_SYSTEM_OFF
	cmp	r4, #PSR_MODE_HYP
	beq	2f
	hvc	#0
2:	smc	#0
	b	.
endfunc start
