/*
 * A boot loader in flash that enters an image in whatever state a test asks for. It reads five
 * words at ORDERS: r0, r1, r2, the CPSR's control bits and the entry address.
 */
#include "boot/asm.inc"

#define ORDERS	0x47000000

	.section .start, "ax"

func start
	b	reset
	b	.
	b	debug_monitor
endfunc start

/* Serves the one semihosting call that leaves user mode, and hangs on any other. */
local_func debug_monitor
	ldr	r12, [lr, #-4]
	ldr	r11, =0xEF123456
	cmp	r12, r11
	cmpeq	r0, #0x17
	bxeq	lr
	b	.
endfunc debug_monitor

local_func reset
	mov	r0, #ORDERS
	ldm	r0, {r0-r4}
	test_hyp_mode cpsr, r5
	beq	1f
	msr	cpsr_c, r3
	bx	r4

	/* Leave HYP state as hostile as a careless loader might. */
1:	ldr	r5, =0x04400000		/* trap writes of the MMU registers and set/way operations */
	write_cp15 r5, HCR
	mov	r5, #0xC00		/* trap the floating-point unit */
	write_cp15 r5, HCPTR
	mov	r5, #0x8F		/* trap c0 to c3 and c7 */
	write_cp15 r5, HSTR
	read_cp15 r5, HDCR
	orr	r5, r5, #0xE60		/* trap the debug and performance registers */
	write_cp15 r5, HDCR
	mov	r5, #0
	write_cp15 r5, VPIDR
	read_cp15 r5, SCTLR
	orr	r5, r5, #SCTLR_WXN
	write_cp15 r5, SCTLR
	read_cp15 r5, HSCTLR
	orr	r5, r5, #SCTLR_I
	write_cp15 r5, HSCTLR
	bx	r4
endfunc reset
