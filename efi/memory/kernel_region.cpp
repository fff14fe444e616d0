#include "efi/memory/kernel_region.h"

#include "efi/console/console.h"
#include "efi/memory/pages.h"
#include "image/layout.h"
#include "lib/align.h"

static_assert(kernel_reserve_offset + section_table_size <= kernel_offset,
              "the reservation must hold the page table below the kernel");

EFI_STATUS reserve_kernel_region(uint32_t* kernel_image_address, uint32_t* reserve_addr,
                                 uint32_t* reserve_size) {
  // Claim enough to round in, then give back both ends.
  constexpr uint32_t base_alignment = 2 * MiB;
  constexpr uint32_t claim_size = kernel_reserve_size + base_alignment;
  uint32_t claim = 0;
  if (const EFI_STATUS status = claim_first_fit_region(claim_size, EFI_PAGE_SIZE, &claim, 0);
      failed(status)) {
    log_error("Unable to allocate memory for uncompressed kernel.\n");
    return status;
  }

  // The pages below the reservation are never written, so they need not be ours.
  uint32_t kernel_base = align_down(claim, base_alignment);
  if (claim - kernel_base > kernel_reserve_offset) {
    kernel_base += base_alignment;
    log_info("Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n", claim, kernel_base);
  }

  *reserve_addr = kernel_base + kernel_reserve_offset;
  *reserve_size = kernel_reserve_size;
  const uint32_t head = *reserve_addr - claim;
  free_page_span(head, claim);
  free_page_span(claim_size - head - kernel_reserve_size, *reserve_addr + kernel_reserve_size);

  *kernel_image_address = kernel_base + kernel_offset;
  log_debug("image addr == 0x%lx, reserve_addr == 0x%lx\n", *kernel_image_address, *reserve_addr);
  return EFI_SUCCESS;
}
