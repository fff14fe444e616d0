/*
 * The image is linked at 0 with every address equal to its file offset, so a boot loader's plain
 * copy and the firmware's section-by-section load give the same picture in memory.
 */
ENTRY(load_start)

/* Operations of the boot path that nothing calls. */
EXTERN(hyp_call_branch report_buffer_overflow)

pe_section_alignment = 0x1000;
pe_file_alignment = 0x200;

SECTIONS
{
	.header 0 : {
		KEEP(*(.header))
		. = ALIGN(pe_section_alignment);
	}

	.text : {
		pe_code_start = .;
		*(.boot.entry)
		*(.boot.caches_enable)
		*(.boot.cache_ops)
		*(.boot.kernel_start)
		*(.boot.*)

		/* Only this code waits for the global offset table to be adjusted. */
		got_users_start = .;
		*libvorix_unpack.a:*(.text .text.*)
		got_users_end = .;

		*(.text .text.*)
	}
	.extension_table : { KEEP(*(.extension_table)) }
	.rodata : { *(.rodata .rodata.*) }
	.payload : { KEEP(*(.payload)) }

	.got ALIGN(pe_section_alignment) : {
		pe_data_start = .;
		global_offset_table = .;
		*(.got)
		global_offset_table_end = .;
	}
	.data : {
		*(.data .data.*)
		*(.got.plt)		/* three words that the linker insists on and nothing reads */
		. = ALIGN(pe_file_alignment);
	}
	load_end = .;

	.bss (NOLOAD) : {
		bss_start = .;
		*(.bss .bss.* COMMON)
		. = ALIGN(8);
		bss_end = .;
	}
	.stack_and_arena (NOLOAD) : { KEEP(*(.stack_and_arena)) }
	pe_image_size = ABSOLUTE(ALIGN(pe_section_alignment));

	.init_array : { KEEP(*(.init_array .init_array.*)) }
	/DISCARD/ : { *(.ARM.exidx* .ARM.extab* .note.* .comment) }
}

pe_code_size = pe_data_start - pe_code_start;
pe_data_size = pe_image_size - pe_data_start;
pe_data_file_size = load_end - pe_data_start;

ASSERT(boot_entry == pe_code_start, "boot_entry must be the first code after the headers")
ASSERT(bss_start == load_end, "the zero-initialised data must follow the file directly")
ASSERT(SIZEOF(.init_array) == 0, "nothing runs static constructors: make the object constexpr")

ASSERT(hyp_call_vectors % 32 == 0 && kernel_start_vectors % 32 == 0,
	"HVBAR takes only multiples of 32: align the HYP vector tables")

ASSERT(cache_test < restart_point && restart_point < fix_got_and_clear_bss,
	"the early page table may overwrite all below cache_test, and a move copies from restart_point")

ASSERT(move_self_above_kernel < fix_got_and_clear_bss &&
	cache_ops_end <= fix_got_and_clear_bss + 0x800,
	"a moved copy may begin 0x801 bytes above fix_got_and_clear_bss, while the old copy loop and clean routines still run: shrink or move the code between")

ASSERT(MIN(MIN(link_layout_words, relative_layout_words), MIN(read_payload_size, caches_enable)) >
	fix_got_and_clear_bss &&
	MIN(hyp_call_vectors, hyp_call_set_vector_base) > fix_got_and_clear_bss,
	"the kernel may overwrite all below fix_got_and_clear_bss: what is used later must lie above")

ASSERT(dispatch_cpu_cache_op < caches_disable && caches_disable < cache_ops_end &&
	cache_ops_end <= start_kernel && start_kernel < kernel_start_vectors &&
	kernel_start_vectors < jump_to_kernel && jump_to_kernel < hyp_mmu_off_then_jump &&
	hyp_mmu_off_then_jump < uefi_handover_entry,
	"code that runs with the MMU off must lie in the span that uefi_handover_entry cleans")
