/*
 * libfdt comes built with the stack protector, and reads its guard through a slot of the global
 * offset table. Both roads call the library before the table is adjusted.
 */
#include "boot/asm.inc"

	.text

/* Points that one slot at the guard, whatever it held. Clobbers r0, r1, r12. No stack. */
func bind_stack_guard
	run_address r0, to_guard
	run_address r1, to_guard_slot
	str	r0, [r1]
	bx	lr
endfunc bind_stack_guard

	relative_word to_guard, __stack_chk_guard
to_guard_slot:
	.word	__stack_chk_guard(GOT_PREL)

func __stack_chk_fail
	b	report_stack_corruption
endfunc __stack_chk_fail

/* There is no randomness yet. These are the bytes at which runaway string copies end. */
	.section .rodata
	.balign	4
landmark __stack_chk_guard
	.byte	0x00, '\r', '\n', 0xFF
