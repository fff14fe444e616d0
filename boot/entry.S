/*
 * The boot path: two ways in, one way out. The order of the code matters, because the page table,
 * the kernel and a moved copy may each overwrite its start; image/image.ld asserts the rules.
 */
#include "boot/asm.inc"

#define SEMIHOSTING_CALL	0x123456
#define SEMIHOSTING_ENTER_SVC	0x17

#define RAM_BASE_GUESS_MASK	0xF8000000	/* 128 MiB */
#define NO_MACHINE_TYPE		0xFFFFFFFF

/* From this far above the variables, the page table cannot touch the image, stack or arena. */
#define EARLY_ENABLE_MARGIN	0x103FF8

/* Kept between the kernel's end and a moved copy, so that the moving code outlives the move. */
#define MOVE_GAP		0x900
#define MOVE_ALIGNMENT		0x100
#define MOVE_STEP		32

/* Continues in SVC mode with IRQ and FIQ masked, from any privileged mode. Clobbers r0, r1. */
.macro enter_svc_mode
	mrs	r0, cpsr
	bic	r0, r0, #PSR_MODE_MASK
	orr	r0, r0, #PSR_MODE_SVC | PSR_I | PSR_F
	test_hyp_mode cpsr, r1
	bne	.Lnot_hyp\@

	/* Only an exception return leaves HYP mode. */
	orr	r0, r0, #PSR_A
	msr	spsr_cxsf, r0
	adr	r1, .Lin_svc\@
	msr	elr_hyp, r1
	eret
.Lnot_hyp\@:
	msr	cpsr_c, r0
.Lin_svc\@:
.endm

/* In one step, as the firmware may have left interrupts open. Clobbers r0, r12. */
.macro load_stack_pointer word
	adr	r12, \word
	ldr	r0, [r12]
	add	sp, r0, r12
.endm

	.section .boot.entry, "ax"

/* From a boot loader, in any mode. r1: machine type, r2: device tree or tag list. */
func boot_entry
	mrs	r5, cpsr
	bl	prepare_hyp_for_kernel
	mov	machine_type, r1
	mov	r6, r2			/* FIQ mode has an r8 of its own */

	tst	r5, #PSR_MODE_PRIVILEGED
	bne	1f
	mov	r0, #SEMIHOSTING_ENTER_SVC
	svc	#SEMIHOSTING_CALL
1:	enter_svc_mode
	msr	spsr_cxsf, r5
	mov	tree_address, r6

	load_stack_pointer to_stack_top
	bl	bind_stack_guard
	and	r0, pc, #RAM_BASE_GUESS_MASK
	mov	r1, tree_address
	bl	confirm_ram_base
	add	kernel_image_address, r0, #kernel_offset

	/* The caches must wait if their page table could overwrite what is still needed. */
landmark cache_test
	adr	r0, cache_test
	run_address r1, to_early_enable_limit
	cmp	kernel_image_address, r0
	cmphi	r1, kernel_image_address
	orrhi	kernel_image_address, kernel_image_address, #caches_deferred
	blls	caches_enable

landmark restart_point
	load_stack_pointer to_stack_top
	bl	read_payload_size
	bic	r1, kernel_image_address, #caches_deferred
	add	r0, r1, r0

	/* No overlap if the page table starts above the arena or the kernel ends below the rest. */
	add	r2, sp, #arena_size + section_table_size
	cmp	r1, r2
	bhs	fix_got_and_clear_bss
	adr	r2, fix_got_and_clear_bss
	cmp	r0, r2
	bls	fix_got_and_clear_bss
endfunc boot_entry

/*
 * Copies the image from restart_point on to above the kernel, and restarts there. The distance is
 * a multiple of 32, which keeps the vector tables aligned. r0: the kernel's end.
 */
func move_self_above_kernel
	source		.req	r5
	displacement	.req	r6
	read_cursor	.req	r6
	write_cursor	.req	r9

	add	r0, r0, #MOVE_GAP
	bic	r0, r0, #MOVE_ALIGNMENT - 1
	adr	source, restart_point
	bic	source, source, #MOVE_STEP - 1
	sub	displacement, r0, source

	test_hyp_mode spsr, r0
	bne	1f
	run_address r0, to_hyp_call_vectors
	add	r0, r0, displacement
	bl	hyp_call_set_vector_base

	/* From the top down, because the copy lies higher and may overlap. */
1:	run_address r0, to_load_end
	add	r0, r0, #MOVE_STEP - 1
	bic	r0, r0, #MOVE_STEP - 1
	add	write_cursor, r0, displacement
	mov	read_cursor, r0
2:	ldmdb	read_cursor!, {r0-r3, r10-r12, lr}
	stmdb	write_cursor!, {r0-r3, r10-r12, lr}
	cmp	read_cursor, source
	bhi	2b

	sub	displacement, write_cursor, source
	mov	r0, write_cursor
	add	r1, sp, displacement
	bl	caches_clean_range
	adr	r0, restart_point
	add	pc, r0, displacement
endfunc move_self_above_kernel

/* Both roads join here. From now on the image stays where it is. */
func fix_got_and_clear_bss
	load_offset	.req	r9

	adr	r0, link_layout_words
	ldm	r0, {r1-r3, r5, r6}
	subs	load_offset, r0, r1
	beq	2f
1:	ldr	r0, [r5, load_offset]
	add	r0, r0, load_offset
	str	r0, [r5, load_offset]
	add	r5, r5, #4
	cmp	r5, r6
	blo	1b
	bl	bind_stack_guard	/* its slot no longer held a link address */

2:	mov	r0, #0
3:	str	r0, [r2, load_offset]
	add	r2, r2, #4
	cmp	r2, r3
	blo	3b

	tst	kernel_image_address, #caches_deferred
	bic	kernel_image_address, kernel_image_address, #caches_deferred
	blne	caches_enable

	mov	r0, kernel_image_address
	mov	r1, sp
	add	r2, sp, #arena_size
	bl	run_unpacker

	bl	read_payload_size
	add	r1, kernel_image_address, r0
	mov	r0, kernel_image_address
	bl	caches_clean_range

	/* What we wrote may lie in the kernel's zero fill, which a late write-back would spoil. */
	run_address r0, to_global_offset_table
	add	r1, sp, #arena_size
	bl	caches_clean_range
	b	start_kernel
endfunc fix_got_and_clear_bss

/* Returns payload_size_word, which may lie on any byte boundary, in r0. Clobbers r1, r2, r12. */
func read_payload_size
	run_address r2, to_payload_size_word
	ldrb	r0, [r2]
	.irp	byte, 1, 2, 3
	ldrb	r1, [r2, #\byte]
	orr	r0, r0, r1, lsl #8 * \byte
	.endr
	bx	lr
endfunc read_payload_size

landmark link_layout_words
	.word	link_layout_words
	.word	bss_start, bss_end
	.word	global_offset_table, global_offset_table_end

landmark relative_layout_words
	relative_word to_stack_top, stack_top
	relative_word to_global_offset_table, global_offset_table
	relative_word to_load_end, load_end
	relative_word to_early_enable_limit, bss_end + EARLY_ENABLE_MARGIN
	relative_word to_payload_size_word, payload_size_word
	relative_word to_hyp_call_vectors, hyp_call_vectors

/* This section follows the clean routines. All of it may run with the MMU off. */
	.section .boot.kernel_start, "ax"

/* Starts the kernel in boot_mode if that is HYP, else in the current mode. */
func start_kernel
	bl	caches_disable
	test_hyp_mode spsr, r0
	bne	jump_to_kernel

	/* If we never left HYP mode, the vectors are in place and the first call starts the kernel. */
	adr	r0, kernel_start_vectors
	bl	hyp_call_set_vector_base
	hvc	#0
	b	.
endfunc start_kernel

	hyp_vector_table kernel_start_vectors, from_hyp=hyp_mmu_off_then_jump, from_svc=jump_to_kernel

/* Sets kernel_entry_registers; the others carry nothing for the kernel. */
func jump_to_kernel
	mov	r0, #0
	mov	r1, machine_type
	mov	r2, tree_address
	bx	kernel_image_address
endfunc jump_to_kernel

func hyp_mmu_off_then_jump
	read_cp15 r0, HSCTLR
	bic	r0, r0, #SCTLR_M | SCTLR_C
	write_cp15 r0, HSCTLR
	isb
	b	jump_to_kernel
endfunc hyp_mmu_off_then_jump

/*
 * From the EFI stub, once boot services have ended, with uefi_handover_registers:
 * r0: kernel_image_address, r1: the hand-over tree, r2: its size.
 * The stub's reservation keeps the kernel clear of the image.
 */
func uefi_handover_entry
	tree_size	.req	r5

	mov	kernel_image_address, r0
	mov	tree_address, r1
	mov	tree_size, r2

	/* The firmware loaded us through the cache; what runs with the MMU off must be in memory. */
	run_address r0, to_mmu_off_code
	adr	r1, .Lmmu_off_code_end
	bl	caches_clean_range

	mrs	r0, cpsr
	msr	spsr_cxsf, r0
	test_hyp_mode cpsr, r0
	beq	.Lin_hyp_mode
	read_cp15 r0, SCTLR
	tst	r0, #SCTLR_M
	orreq	kernel_image_address, kernel_image_address, #caches_deferred
	b	.Lmode_settled

.Lin_hyp_mode:
	read_cp15 r0, HSCTLR
	tst	r0, #SCTLR_M
	beq	.Lhyp_mmu_is_off

	/* Stay in HYP mode, where the firmware's translation gives the decoder its caches. */
	bic	r0, r0, #SCTLR_TE
	write_cp15 r0, HSCTLR
	adr	r0, kernel_start_vectors
	write_cp15 r0, HVBAR
	isb
	b	.Lmode_settled

.Lhyp_mmu_is_off:
	mov	r6, kernel_image_address
	bl	prepare_hyp_for_kernel
	enter_svc_mode
	mov	r0, #PSR_MODE_HYP
	msr	spsr_cxsf, r0
	orr	kernel_image_address, r6, #caches_deferred

.Lmode_settled:
	mov	r0, tree_address
	add	r1, tree_address, tree_size
	bl	caches_clean_range

	load_stack_pointer to_stack_top_from_uefi
	mov	machine_type, #NO_MACHINE_TYPE
	b	fix_got_and_clear_bss
.Lmmu_off_code_end:
endfunc uefi_handover_entry

	relative_word to_stack_top_from_uefi, stack_top
	relative_word to_mmu_off_code, dispatch_cpu_cache_op
