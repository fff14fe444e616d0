#include "efi/memory/memory_map.h"

#include "efi/firmware.h"

EFI_STATUS read_memory_map(const memory_map_request& request) {
  constexpr uint32_t first_guess_descriptors = 32;
  constexpr uint32_t spare_descriptors = 8;

  uint32_t& size = *request.memory_map_size;
  uint32_t& descriptor_size = *request.descriptor_size;
  descriptor_size = sizeof(EFI_MEMORY_DESCRIPTOR);

  // Allocating the buffer can itself make the map grow.
  for (size = first_guess_descriptors * descriptor_size;;
       size += spare_descriptors * descriptor_size) {
    const uint32_t capacity = *request.map_capacity = size;
    EFI_MEMORY_DESCRIPTOR* buffer = nullptr;
    if (const EFI_STATUS status = allocate_pool(EfiLoaderData, capacity, &buffer); failed(status)) {
      return status;
    }

    uint32_t key = 0;
    uint32_t version = 0;
    descriptor_size = 0;
    const EFI_STATUS status =
        boot_services().GetMemoryMap(&size, buffer, &key, &descriptor_size, &version);
    if (!failed(status) && (capacity - size) / descriptor_size >= spare_descriptors) {
      if (request.map_key != nullptr) {
        *request.map_key = key;
      }
      if (request.descriptor_version != nullptr) {
        *request.descriptor_version = version;
      }
      *request.map_buffer = buffer;
      return EFI_SUCCESS;
    }

    free_pool(buffer);
    if (failed(status) && status != EFI_BUFFER_TOO_SMALL) {
      return status;
    }
  }
}
