#include "efi/memory/pages.h"

#include <algorithm>
#include <cstring>

#include "efi/console/console.h"
#include "efi/firmware.h"
#include "efi/memory/memory_map.h"
#include "lib/address.h"
#include "lib/align.h"
#include "lib/scope_guard.h"

namespace {

constexpr uint64_t address_space_end = uint64_t{any_address} + 1;

EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE how, uint32_t size, EFI_PHYSICAL_ADDRESS where,
                          uint32_t* address) {
  const EFI_STATUS status =
      boot_services().AllocatePages(how, EfiLoaderData, pages_for(size), &where);
  if (!failed(status)) {
    *address = static_cast<uint32_t>(where);
  }
  return status;
}

}  // namespace

EFI_STATUS alloc_pages_below(uint32_t size, uint32_t* address, uint32_t max_address) {
  const uint64_t end = align_down(uint64_t{max_address} + 1, EFI_PAGE_SIZE);
  return end != 0 ? allocate_pages(AllocateMaxAddress, size, end - 1, address)
                  : EFI_OUT_OF_RESOURCES;
}

void free_page_span(uint32_t size, uint32_t address) {
  if (size != 0) {
    ignore(boot_services().FreePages(address, pages_for(size)));
  }
}

EFI_STATUS claim_first_fit_region(uint32_t size, uint32_t alignment, uint32_t* address,
                                  uint32_t min_address) {
  EFI_MEMORY_DESCRIPTOR* map = nullptr;
  uint32_t map_size = 0;
  uint32_t descriptor_size = 0;
  uint32_t capacity = 0;
  const memory_map_request request{&map, &map_size, &descriptor_size, nullptr, nullptr, &capacity};
  if (const EFI_STATUS status = read_memory_map(request); failed(status)) {
    return status;
  }
  const ScopeGuard release_map{[&] { free_pool(map); }};

  for (const EFI_MEMORY_DESCRIPTOR& region : MemoryMap(request)) {
    if (region.Type != EfiConventionalMemory || region.PhysicalStart >= address_space_end) {
      continue;
    }
    const uint64_t start = align_up(std::max<uint64_t>(region.PhysicalStart, min_address),
                                    std::max(alignment, EFI_PAGE_SIZE));
    const uint64_t end = start + uint64_t{pages_for(size)} * EFI_PAGE_SIZE;
    if (end <= std::min(physical_end(region), address_space_end) &&
        !failed(allocate_pages(AllocateAddress, size, start, address))) {
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS move_image_low(uint32_t* image_address, uint32_t image_size, uint32_t allocation_size,
                          uint32_t preferred_address, uint32_t alignment, uint32_t min_address) {
  if (image_address == nullptr || image_size == 0 || image_size > allocation_size) {
    return EFI_INVALID_PARAMETER;
  }
  uint32_t new_address = 0;
  EFI_STATUS status =
      allocate_pages(AllocateAddress, allocation_size, preferred_address, &new_address);
  if (failed(status)) {
    status = claim_first_fit_region(allocation_size, alignment, &new_address, min_address);
  }
  if (failed(status)) {
    log_error("Failed to allocate usable memory for kernel.\n");
    return status;
  }
  memcpy(pointer_at(new_address), pointer_at(*image_address), image_size);
  *image_address = new_address;
  return EFI_SUCCESS;
}
