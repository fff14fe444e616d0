// The firmware's memory map.
#pragma once

#include <cstdint>

#include "efi/uefi/memory.h"

// Points at the caller's variables.
struct memory_map_request {
  EFI_MEMORY_DESCRIPTOR** map_buffer;
  uint32_t* memory_map_size;
  uint32_t* descriptor_size;
  uint32_t* descriptor_version;  // may be null
  uint32_t* map_key;             // may be null
  uint32_t* map_capacity;        // the buffer's size
};

// Reads the map into a pool buffer that the caller then owns. The buffer has room for at least
// eight more descriptors, so that the map can be read again without allocating.
EFI_STATUS read_memory_map(const memory_map_request& request);

// The whole descriptors in a buffer, for a range-based for loop.
class MemoryMap {
 public:
  struct Cursor {
    uint8_t* position;
    uint32_t stride;

    EFI_MEMORY_DESCRIPTOR& operator*() const {
      return *reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(position);
    }
    void operator++() { position += stride; }
    bool operator!=(const uint8_t* end) const { return position + stride <= end; }
  };

  MemoryMap(void* buffer, uint32_t size, uint32_t descriptor_size)
      : first_{static_cast<uint8_t*>(buffer), descriptor_size}, size_(size) {}
  explicit MemoryMap(const memory_map_request& request)
      : MemoryMap(*request.map_buffer, *request.memory_map_size, *request.descriptor_size) {}

  [[nodiscard]] Cursor begin() const { return first_; }
  [[nodiscard]] const uint8_t* end() const { return first_.position + size_; }
  [[nodiscard]] uint32_t descriptor_size() const { return first_.stride; }

 private:
  Cursor first_;
  uint32_t size_;
};

inline bool is_runtime(const EFI_MEMORY_DESCRIPTOR& region) {
  return (region.Attribute & EFI_MEMORY_RUNTIME) != 0;
}

inline uint64_t physical_end(const EFI_MEMORY_DESCRIPTOR& region) {
  return region.PhysicalStart + region.NumberOfPages * EFI_PAGE_SIZE;
}
