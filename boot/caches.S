/*
 * Cache and MMU control: caches_enable, caches_disable and caches_clean_range, each of which runs
 * the routine that the processor table gives for this CPU.
 *
 * All three may clobber r0-r3, r9-r12 and the flags, caches_enable r6 too. They read
 * kernel_image_address, and use no stack and no variable.
 */
#include "boot/asm.inc"

/* A row of the processor table */
#define ROW_ENABLE_OP		8
#define ROW_DISABLE_OP		12
#define ROW_CLEAN_OP		16
#define ROW_SIZE		20

/* The section map, in the short-descriptor format */
#define SECTION_SHIFT		20
#define SECTION_COUNT		4096
#define SECTION_TYPE		(1 << 1)
#define SECTION_WRITE_BACK	(3 << 2)
#define SECTION_XN		(1 << 4)	/* older cores want it set in every entry */
#define SECTION_FULL_ACCESS	(3 << 10)

#define RAM_ATTRIBUTES		(SECTION_TYPE | SECTION_WRITE_BACK)
#define OLDER_RAM_ATTRIBUTES	(RAM_ATTRIBUTES | SECTION_XN)
#define RAM_WINDOW_SIZE		0x10000000
#define RAM_WINDOW_ALIGNMENT	0x40000

/* Protection units: region 7 alone, over all 4 GiB */
#define REGION_OVER_ALL_MEMORY	0x3F
#define ONLY_REGION7		0x80
#define REGION7_FULL_ACCESS	0xC000

/* The index of a data-cache entry on cores with a split protection unit */
#define INDEX_SEGMENT_SHIFT	5
#define INDEX_LAST_SEGMENT	7
#define INDEX_LINE_SHIFT	26
#define INDEX_LAST_LINE		63

/* What dcache_clean_by_reads assumes of a core that has no cache type register */
#define DEFAULT_READ_SPAN	0x10000
#define DEFAULT_READ_STEP	32

midr		.req	r9
table		.req	r3
ram_attributes	.req	r6

/* Issues an operation that takes no value. r0 should be 0, as older cores expect. */
.macro cp15_op operation:vararg
	write_cp15 r0, \operation
.endm

/* Rounds a register down to a power of two that is too wide for one BIC. */
.macro align_down reg, alignment
	bic	\reg, \reg, #(\alignment - 1) & 0xFF
	bic	\reg, \reg, #(\alignment - 1) & 0xFF00
	.if	\alignment > 0x10000
	bic	\reg, \reg, #(\alignment - 1) & 0xFF0000
	.endif
.endm

.macro return_if_deferred
	tst	kernel_image_address, #caches_deferred
	bxne	lr
.endm

/* Makes the CP15 barriers usable at PL1. Clobbers r2. */
.macro enable_cp15_barriers
	read_cp15 r2, SCTLR
	tst	r2, #SCTLR_CP15BEN
	bne	.Lenabled\@
	orr	r2, r2, #SCTLR_CP15BEN
	write_cp15 r2, SCTLR
	isb
.Lenabled\@:
.endm

/* Turns the MMU or protection unit, the data cache and the write buffer off. Leaves r0 at 0. */
.macro older_core_off
	read_cp15 r0, SCTLR
	bic	r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
	write_cp15 r0, SCTLR
	mov	r0, #0
.endm

	.section .boot.caches_enable, "ax"

/* Turns MMU and caches on. They must be off, and caches_deferred clear. */
func caches_enable
	mov	r3, #ROW_ENABLE_OP
	b	dispatch_cpu_cache_op
endfunc caches_enable

local_func vmsa_enable
	has_vmsa	.req	r11

	mov	r12, lr
	enable_cp15_barriers
	read_cp15 has_vmsa, ID_MMFR0
	ands	has_vmsa, has_vmsa, #ID_MMFR0_VMSA
	mov	ram_attributes, #RAM_ATTRIBUTES
	blne	build_section_map

	mov	r0, #0
	cp15_op	CP15DSB
	cmp	has_vmsa, #0
	beq	1f
	cp15_op	TLBIALL

1:	read_cp15 r1, SCTLR
	bic	r1, r1, #SCTLR_TRE
	bic	r1, r1, #SCTLR_A
	orr	r1, r1, #SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN
	orr	r1, r1, #SCTLR_I | SCTLR_RR
	orr	r1, r1, #SCTLR_U
	beq	2f

	orr	r1, r1, #SCTLR_M
	write_cp15 table, TTBR0
	mov	r2, #DACR_DOMAIN0_CLIENT	/* so that execute-never holds */
	write_cp15 r2, DACR
	read_cp15 r2, TTBCR
	bic	r2, r2, #TTBCR_EAE
	bic	r2, r2, #TTBCR_PD0 | TTBCR_N
	write_cp15 r2, TTBCR

2:	cp15_op	CP15ISB
	write_cp15 r1, SCTLR
	read_cp15 r1, SCTLR
	cp15_op	CP15ISB
	bx	r12
endfunc vmsa_enable

local_func sections_enable_unaligned
	read_cp15 r0, SCTLR
	bic	r0, r0, #SCTLR_A
	orr	r0, r0, #SCTLR_U
	write_cp15 r0, SCTLR
	/* falls through */
endfunc sections_enable_unaligned

local_func sections_enable
	mov	r12, lr
	mov	ram_attributes, #OLDER_RAM_ATTRIBUTES
	bl	build_section_map
	mov	r0, #0
	mov	r2, #SCTLR_I | SCTLR_RR
	orr	r2, r2, #SCTLR_P | SCTLR_D

	/* r2: the control bits to add */
.Lswitch_sections_on:
	cp15_op	DRAIN_WRITE_BUFFER
	cp15_op	TLBIALL
	read_cp15 r1, SCTLR
	orr	r1, r1, r2
	bl	mmu_switch_on
	cp15_op	TLBIALL
	bx	r12
endfunc sections_enable

local_func sections_enable_after_invalidate
	mov	r12, lr
	mov	ram_attributes, #OLDER_RAM_ATTRIBUTES
	bl	build_section_map
	mov	r0, #0
	cp15_op	INVALIDATE_CACHES
	mov	r2, #SCTLR_I
	b	.Lswitch_sections_on
endfunc sections_enable_after_invalidate

local_func split_mpu_enable
	mov	r0, #REGION_OVER_ALL_MEMORY
	write_cp15 r0, MPU_DATA_REGION7
	write_cp15 r0, MPU_CODE_REGION7
	mov	r0, #ONLY_REGION7
	write_cp15 r0, MPU_DATA_CACHEABLE
	write_cp15 r0, MPU_CODE_CACHEABLE
	write_cp15 r0, MPU_BUFFERABLE
	mov	r0, #REGION7_FULL_ACCESS
	write_cp15 r0, MPU_DATA_ACCESS
	write_cp15 r0, MPU_CODE_ACCESS

	mov	r0, #0
	cp15_op	DRAIN_WRITE_BUFFER
	cp15_op	ICIALLU
	cp15_op	INVALIDATE_DCACHE
	read_cp15 r1, SCTLR
	orr	r1, r1, #SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D
	orr	r1, r1, #SCTLR_I
	write_cp15 r1, SCTLR
	cp15_op	ICIALLU
	cp15_op	INVALIDATE_DCACHE
	bx	lr
endfunc split_mpu_enable

local_func unified_mpu_enable
	mov	r0, #REGION_OVER_ALL_MEMORY
	write_cp15 r0, MPU_DATA_REGION7
	mov	r0, #ONLY_REGION7
	write_cp15 r0, MPU_DATA_CACHEABLE
	write_cp15 r0, MPU_BUFFERABLE
	mov	r0, #REGION7_FULL_ACCESS
	write_cp15 r0, MPU_DATA_ACCESS

	mov	r0, #0
	cp15_op	INVALIDATE_UNIFIED
	read_cp15 r1, SCTLR
	orr	r1, r1, #SCTLR_M | SCTLR_C | SCTLR_W
	write_cp15 r1, SCTLR
	cp15_op	INVALIDATE_UNIFIED
	bx	lr
endfunc unified_mpu_enable

/*
 * Writes section_table, a flat map below the kernel: RAM in a window from the table on and under
 * the running code, uncached and execute-never elsewhere.
 * Takes ram_attributes and returns table. Clobbers r0-r2, r6, r9, r10.
 */
local_func build_section_map
	ram_window	.req	r9
	uncached	.req	r10

	sub	table, kernel_image_address, #section_table_size
	align_down table, section_table_size
	mov	ram_window, table
	align_down ram_window, RAM_WINDOW_ALIGNMENT
	orr	ram_attributes, ram_attributes, #SECTION_FULL_ACCESS
	mov	uncached, #SECTION_FULL_ACCESS
	orr	uncached, uncached, #SECTION_TYPE | SECTION_XN

	/* The window's end is never computed: it may lie beyond the address space. */
	mov	r0, #0
1:	subs	r1, r0, ram_window
	movlo	r1, #RAM_WINDOW_SIZE
	cmp	r1, #RAM_WINDOW_SIZE
	orrlo	r1, r0, ram_attributes
	orrhs	r1, r0, uncached
	str	r1, [table, r0, lsr #SECTION_SHIFT - 2]
	adds	r0, r0, #1 << SECTION_SHIFT
	bcc	1b

	/* The running code: from the entry code's section to the one after ours, if there is one. */
	run_address r0, to_boot_entry, scratch=r1
	lsr	r0, r0, #SECTION_SHIFT
	adr	r2, build_section_map
	lsr	r2, r2, #SECTION_SHIFT
	add	r2, r2, #2
	cmp	r2, #SECTION_COUNT
	movhi	r2, #SECTION_COUNT
2:	orr	r1, ram_attributes, r0, lsl #SECTION_SHIFT
	str	r1, [table, r0, lsl #2]
	add	r0, r0, #1
	cmp	r0, r2
	blo	2b
	bx	lr
endfunc build_section_map

	relative_word to_boot_entry, boot_entry

/* Takes the control value in r1, and table. Clobbers r1, r2. */
local_func mmu_switch_on
	orr	r1, r1, #SCTLR_M | SCTLR_C | SCTLR_W
	write_cp15 table, TTBR0
	mov	r2, #DACR_ALL_MANAGER
	write_cp15 r2, DACR
	b	1f

	/* These cores have no barrier: stay in one cache line, and make the return await the read. */
	.balign	32
1:	write_cp15 r1, SCTLR
	read_cp15 r1, SCTLR
	sub	pc, lr, r1, lsr #32
endfunc mmu_switch_on

/*
 * The code from here on still runs in the old image after a move, and is part of the span that
 * uefi_handover_entry cleans, since it turns the firmware's MMU off.
 */
	.section .boot.cache_ops, "ax"

/* Runs the operation at offset r3 of this CPU's row, passing on r0, r1 and lr, and adding midr. */
func dispatch_cpu_cache_op
	read_cp15 midr, MIDR
	adr	r12, cpu_cache_ops_table
1:	ldm	r12, {r2, r10}
	eor	r2, r2, midr
	tst	r2, r10
	addeq	pc, r12, r3
	add	r12, r12, #ROW_SIZE
	b	1b
endfunc dispatch_cpu_cache_op

/* The operations are instructions, not addresses, so the table needs no fix-up. */
.macro row cpu_id, cpu_id_mask, enable_op=none, disable_op=none, clean_op=none
	.word	\cpu_id, \cpu_id_mask
	.irp	operation, \enable_op, \disable_op, \clean_op
	.ifc	\operation, none
	bx	lr
	.else
	b	\operation
	.endif
	.endr
.endm

/* The first match wins. The last row matches every CPU, which ends the search. */
cpu_cache_ops_table:
	row 0x41000000, 0xFF00F000
	row 0x41007000, 0xFFF8FE00
	row 0x41807200, 0xFFFFFF00, sections_enable, sections_disable
	row 0x41007400, 0xFF00FF00, unified_mpu_enable, unified_mpu_disable, unified_cache_invalidate
	row 0x41009400, 0xFF00FF00, split_mpu_enable, split_mpu_disable, split_mpu_clean
	row 0x41069260, 0xFF0FFFF0, sections_enable, sections_disable, dcache_clean_test_loop
	row 0x00007000, 0x0000F000
	row 0x4401A100, 0xFFFFFFE0, sections_enable, sections_disable, dcache_clean_by_reads
	row 0x6901B110, 0xFFFFFFF0, sections_enable, sections_disable, dcache_clean_by_reads
	row 0x56056900, 0xFFFFFF00, sections_enable, sections_disable, dcache_clean_by_reads
	row 0x56158000, 0xFFFFF000, sections_enable, sections_disable, dcache_clean_test_loop
	row 0x56050000, 0xFF0F0000, sections_enable, sections_disable, dcache_clean_test_loop
	row 0x66015261, 0xFF01FFF1, sections_enable_after_invalidate, sections_disable, dcache_clean_all
	/* By architecture alone: ARMv4T, ARMv5TE, ARMv5TEJ, ARMv6, and ARMv7 or later. */
	row 0x00020000, 0x000F0000, sections_enable, sections_disable, dcache_clean_by_reads
	row 0x00050000, 0x000F0000, sections_enable, sections_disable, dcache_clean_by_reads
	row 0x00060000, 0x000F0000, sections_enable, sections_disable, dcache_clean_test_loop
	row 0x0007B000, 0x000FF000, sections_enable_unaligned, sections_disable, dcache_clean_v6
	row 0x000F0000, 0x000F0000, vmsa_enable, vmsa_disable, vmsa_clean
	row 0x00000000, 0x00000000

/* Turns MMU and data cache off; the instruction cache stays as it is. */
func caches_disable
	mov	r3, #ROW_DISABLE_OP
	b	dispatch_cpu_cache_op
endfunc caches_disable

/*
 * In HYP mode the CP15 barriers depend on HSCTLR.CP15BEN, which firmware may have left clear, so
 * this routine and vmsa_clean end with the barrier instructions there.
 */
local_func vmsa_disable
	read_cp15 r0, SCTLR
	bic	r0, r0, #SCTLR_M | SCTLR_C
	write_cp15 r0, SCTLR
	mov	r0, #0
	cp15_op	TLBIALL
	cp15_op	BPIALL
	test_hyp_mode cpsr, r2
	beq	.Lbarriers_in_hyp
.Lbarriers:
	cp15_op	CP15DSB
	cp15_op	CP15ISB
	bx	lr
.Lbarriers_in_hyp:
	dsb
	isb
	bx	lr
endfunc vmsa_disable

local_func sections_disable
	older_core_off
	cp15_op	INVALIDATE_CACHES
	cp15_op	TLBIALL
	bx	lr
endfunc sections_disable

local_func split_mpu_disable
	older_core_off
	cp15_op	DRAIN_WRITE_BUFFER
	cp15_op	INVALIDATE_DCACHE
	cp15_op	ICIALLU
	bx	lr
endfunc split_mpu_disable

local_func unified_mpu_disable
	older_core_off
	cp15_op	INVALIDATE_UNIFIED
	bx	lr
endfunc unified_mpu_disable

/*
 * Writes [r0, r1) back to memory and invalidates the instruction cache. Most rows clean the whole
 * data cache instead, and none touches it while caches_deferred is set.
 */
func caches_clean_range
	mov	r3, #ROW_CLEAN_OP
	b	dispatch_cpu_cache_op
endfunc caches_clean_range

local_func vmsa_clean
	line_size	.req	r3

	enable_cp15_barriers
	tst	kernel_image_address, #caches_deferred
	bne	3f
	read_cp15 r2, ID_MMFR1
	tst	r2, #ID_MMFR1_L1HVD
	beq	1f
	mov	r0, #0
	cp15_op	FLUSH_DCACHE
	b	3f

	/* Counting bytes, not comparing addresses, copes with a range that ends at 4 GiB. */
1:	read_cp15 r2, CTR
	and	r2, r2, #CTR_DMINLINE
	lsr	r2, r2, #CTR_DMINLINE_SHIFT
	mov	line_size, #4
	lsl	line_size, line_size, r2
	sub	r2, line_size, #1
	bic	r0, r0, r2
	subs	r1, r1, r0
	beq	3f
2:	write_cp15 r0, DCCIMVAC
	add	r0, r0, line_size
	subs	r1, r1, line_size
	bhi	2b

3:	mov	r0, #0
	test_hyp_mode cpsr, r2
	beq	4f
	cp15_op	CP15DSB
	cp15_op	ICIALLU
	b	.Lbarriers
4:	dsb
	cp15_op	ICIALLU
	b	.Lbarriers_in_hyp
endfunc vmsa_clean

local_func dcache_clean_test_loop
	return_if_deferred
1:	read_cp15 APSR_nzcv, TEST_AND_FLUSH_DCACHE
	bne	1b
.Linvalidate_icache_and_drain:
	mov	r0, #0
	cp15_op	ICIALLU
	cp15_op	DRAIN_WRITE_BUFFER
	bx	lr
endfunc dcache_clean_test_loop

/* These cores have no clean operation, so dirty lines are pushed out by reading the image. */
local_func dcache_clean_by_reads
	span	.req	r1
	step	.req	r3

	return_if_deferred
	mov	span, #DEFAULT_READ_SPAN
	mov	step, #DEFAULT_READ_STEP
	read_cp15 r2, CTR
	cmp	r2, midr		/* how a missing register reads */
	beq	1f

	and	r0, r2, #CTR_DSIZE
	lsr	r0, r0, #CTR_DSIZE_SHIFT
	mov	span, #0x400		/* twice the cache's size */
	lsl	span, span, r0
	tst	r2, #CTR_DM
	addne	span, span, span, lsr #1
	and	r0, r2, #CTR_DLEN
	lsr	r0, r0, #CTR_DLEN_SHIFT
	mov	step, #8
	lsl	step, step, r0

1:	adr	r2, dcache_clean_by_reads
	bic	r2, r2, #63
2:	ldr	r0, [r2], step
	subs	span, span, step
	bhi	2b

	mov	r0, #0
	cp15_op	ICIALLU
	cp15_op	INVALIDATE_DCACHE
	cp15_op	DRAIN_WRITE_BUFFER
	bx	lr
endfunc dcache_clean_by_reads

local_func dcache_clean_all
	return_if_deferred
	mov	r0, #0
	cp15_op	FLUSH_DCACHE
	b	.Linvalidate_icache_and_drain
endfunc dcache_clean_all

local_func dcache_clean_v6
	tst	kernel_image_address, #caches_deferred
	bne	.Linvalidate_icache_and_drain
	mov	r0, #0
	cp15_op	FLUSH_DCACHE
	cp15_op	ICIALLU
	cp15_op	FLUSH_UNIFIED
	cp15_op	CP15DSB
	bx	lr
endfunc dcache_clean_v6

local_func split_mpu_clean
	return_if_deferred
	mov	r1, #INDEX_LAST_SEGMENT << INDEX_SEGMENT_SHIFT
1:	orr	r0, r1, #INDEX_LAST_LINE << INDEX_LINE_SHIFT
2:	write_cp15 r0, FLUSH_DCACHE_BY_INDEX
	subs	r0, r0, #1 << INDEX_LINE_SHIFT
	bhs	2b
	subs	r1, r1, #1 << INDEX_SEGMENT_SHIFT
	bhs	1b
	b	.Linvalidate_icache_and_drain
endfunc split_mpu_clean

local_func unified_cache_invalidate
	return_if_deferred
	mov	r0, #0
	cp15_op	INVALIDATE_UNIFIED
	bx	lr
endfunc unified_cache_invalidate

landmark cache_ops_end
