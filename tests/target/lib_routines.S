/* Holds on to every routine of lib/, since an image drops those that it does not call. */
#include "boot/asm.inc"

	.section .start, "ax"

func start
	.irp	routine, memchr, memcmp, memcpy, memmove, memset, strchr, strcmp, strlen, strncmp, \
		strnlen, strrchr, strstr, __aeabi_idiv, __aeabi_idivmod, __aeabi_uidiv, __aeabi_uidivmod
	bl	\routine
	.endr
endfunc start

func report_division_by_zero
	b	.
endfunc report_division_by_zero
