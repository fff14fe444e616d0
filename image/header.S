/*
 * What loaders read: the boot header, the PE/COFF header and the extension table. The program
 * itself reads none of it. The linker script supplies the derived values.
 */
#include "image/layout.h"

#define LOADER_MAGIC		0x016F2818
#define BYTE_ORDER_PROBE	0x04030201
#define EXTENSION_MAGIC		0x45454545

#define MACHINE_ARM		0x01C2
#define FILE_EXECUTABLE		0x0002
#define FILE_NO_LINE_NUMBERS	0x0004
#define FILE_32_BIT		0x0100
#define FILE_NO_DEBUG_INFO	0x0200
#define PE32_MAGIC		0x010B
#define EFI_APPLICATION		10
#define DATA_DIRECTORIES	6

#define HOLDS_CODE		0x00000020
#define HOLDS_DATA		0x00000040
#define MAY_EXECUTE		0x20000000
#define MAY_READ		0x40000000
#define MAY_WRITE		0x80000000

/* A section lies at the same offset in the file and in memory. */
.macro pe_section name, start, size_in_memory, size_in_file, flags
1:	.ascii	"\name"
	.org	1b + 8
	.word	\size_in_memory		/* VirtualSize */
	.word	\start			/* VirtualAddress */
	.word	\size_in_file		/* SizeOfRawData */
	.word	\start			/* PointerToRawData */
	.word	0, 0, 0			/* no relocations, no line numbers */
	.word	\flags			/* Characteristics */
.endm

	.syntax	unified
	.arm

	.section .header, "ax"
	.global	load_start
load_start:
	/* The first two bytes spell "MZ" for the firmware. The second EOR undoes the first. */
	.rept	2
	eor	r5, r5, #0x4D000
	.endr
	.rept	6
	mov	r0, r0
	.endr
	b	boot_entry

loader_magic:		.word	LOADER_MAGIC
			.word	load_start
			.word	load_end
byte_order_probe:	.word	BYTE_ORDER_PROBE
extension_magic:	.word	EXTENSION_MAGIC
extension_table_offset:	.word	extension_table
pe_header_offset:	.word	pe_header

pe_header:
	.ascii	"PE\0\0"
	.short	MACHINE_ARM
	.short	2				/* NumberOfSections */
	.word	0, 0, 0				/* no time stamp, no symbols */
	.short	pe_sections - pe_optional_header
	.short	FILE_EXECUTABLE | FILE_NO_LINE_NUMBERS | FILE_32_BIT | FILE_NO_DEBUG_INFO

pe_optional_header:
	.short	PE32_MAGIC
	.byte	2, 20				/* linker version */
	.word	pe_code_size			/* SizeOfCode */
	.word	pe_data_size			/* SizeOfInitializedData */
	.word	0				/* SizeOfUninitializedData */
	.word	firmware_entry			/* AddressOfEntryPoint */
	.word	pe_code_start			/* BaseOfCode */
	.word	pe_data_start			/* BaseOfData */
	.word	0				/* ImageBase */
	.word	pe_section_alignment
	.word	pe_file_alignment
	.short	0, 0				/* operating-system version */
	.short	1, 0				/* image version */
	.short	0, 0				/* subsystem version */
	.word	0				/* Win32VersionValue */
	.word	pe_image_size			/* SizeOfImage */
	.word	pe_code_start			/* SizeOfHeaders */
	.word	0				/* CheckSum */
	.short	EFI_APPLICATION			/* Subsystem */
	.short	0				/* DllCharacteristics */
	.word	0, 0, 0, 0			/* stack and heap, reserved and committed */
	.word	0				/* LoaderFlags */
	.word	DATA_DIRECTORIES		/* NumberOfRvaAndSizes */
	.fill	DATA_DIRECTORIES, 8, 0		/* signing fills in the certificate table's */

pe_sections:
	pe_section .text, pe_code_start, pe_code_size, pe_code_size, \
		(HOLDS_CODE | MAY_EXECUTE | MAY_READ)
	pe_section .data, pe_data_start, pe_data_size, pe_data_file_size, \
		(HOLDS_DATA | MAY_READ | MAY_WRITE)
	nop
	nop

/* Tagged entries, each led by its length in words, that tell a boot loader what memory we need. */
	.section .extension_table, "a"
	.balign	4
	.global	extension_table
extension_table:
1:	.word	(2f - 1b) / 4
	.ascii	"DBWT"
size_word_offset:
	.word	payload_size_word
	.word	payload_zero_fill_size
	.word	kernel_offset
	.word	arena_size
2:	.word	0

/* Not in the file, but inside the size that the PE/COFF header declares. */
	.section .stack_and_arena, "aw", %nobits
	.balign	8
	.space	stack_size
	.global	stack_top
stack_top:
	.space	arena_size
