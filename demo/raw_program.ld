/* A program of code and constants only, entered at its first byte, wherever that is. */
ENTRY(start)

SECTIONS
{
	.text 0 : { KEEP(*(.start)) *(.text .text.*) *(.rodata .rodata.*) . = ALIGN(4); }
	.data : { *(.data .data.* .bss .bss.* .got) }
	/DISCARD/ : { *(.ARM.exidx* .note.*) }
}

ASSERT(SIZEOF(.data) == 0, "a raw program has no variables and no addresses in its data")
