/* The readers that boot/cpu.h declares. */
#include "boot/asm.inc"

.macro cp15_reader name, register:vararg
func \name
	read_cp15 r0, \register
	bx	lr
endfunc \name
.endm

	.text

func read_cpsr
	mrs	r0, cpsr
	bx	lr
endfunc read_cpsr

	cp15_reader read_sctlr, SCTLR
	cp15_reader read_hsctlr, HSCTLR
	cp15_reader read_id_mmfr0, ID_MMFR0
