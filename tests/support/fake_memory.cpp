/*
 * Backs the fake's pool and pages with one anonymous mapping at a fixed address, poisoned for
 * AddressSanitizer except where a block is handed out. Pages are searched from the top of their
 * range downwards, while pool blocks are carved upwards from the stretch behind it and not reused.
 * Freeing poisons a block again, and each recorded allocation or release advances map_key, so that
 * keys from earlier memory maps go stale.
 */
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstring>

#include "lib/address.h"
#include "lib/align.h"
#include "tests/support/fake_firmware.h"

namespace {

constexpr uint32_t pool_end = FakeMemory::backed_end + 0x100000;
constexpr uint32_t mapped_size = pool_end - FakeMemory::backed_start;

bool is_backed(uint64_t address) {
  return address >= FakeMemory::backed_start && address < FakeMemory::backed_end;
}

void* hand_out_dirty(uint64_t address, uint64_t size) {
  ASAN_UNPOISON_MEMORY_REGION(pointer_at(address), size);
  return memset(pointer_at(address), 0xA5, size);
}

}  // namespace

FakeMemory::FakeMemory() {
  static void* const mapped = mmap(pointer_at(backed_start), mapped_size, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  fake::require(mapped == pointer_at(backed_start), "the fake's address range is taken");
  ASAN_POISON_MEMORY_REGION(mapped, mapped_size);
}

void* FakeMemory::take_from_pool(uint32_t size) {
  constexpr uint32_t gap = 32;
  // Poisoned gaps stay around each block. From a fresh pool, 10 bytes land at 0x50400020 and the
  // next block starts at 0x50400050.
  if (uint64_t{pool_next_} + size + 2 * uint64_t{gap} > pool_end) {
    return nullptr;
  }
  const uint32_t address = pool_next_ + gap;
  pool_next_ = align_up(address + size, 8);
  return hand_out_dirty(address, size);
}

void* FakeMemory::hold(std::span<const uint8_t> bytes) {
  return memcpy(take_from_pool(bytes.size()), bytes.data(), bytes.size());
}

void* FakeMemory::allocate_pool(EFI_MEMORY_TYPE type, uint32_t size) {
  void* buffer = take_from_pool(size);
  if (buffer != nullptr) {
    pool[buffer] = {type, size};
    ++map_key;
  }
  return buffer;
}

void FakeMemory::free_pool(void* buffer) {
  fake::require(pool.contains(buffer), "FreePool of what is not allocated");
  const uint32_t size = pool.extract(buffer).mapped().size;
  freed_pool.emplace_back(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
  ASAN_POISON_MEMORY_REGION(buffer, size);
  ++map_key;
}

bool FakeMemory::allocate_pages_at(uint64_t start, uint64_t size) {
  for (const auto& [other, other_size] : pages) {
    if (start < other + other_size && other < start + size) {
      return false;
    }
  }
  pages[start] = size;
  if (is_backed(start)) {
    hand_out_dirty(start, size);
  }
  ++map_key;
  return true;
}

std::optional<uint64_t> FakeMemory::allocate_pages_below(uint64_t limit, uint64_t size) {
  // The limit is the last usable address, so the end is one past it: 0x50000FFF admits a single
  // page at 0x50000000.
  for (uint64_t end = std::min<uint64_t>(limit + 1, backed_end); end >= backed_start + size;
       end -= 4096) {
    if (allocate_pages_at(end - size, size)) {
      return end - size;
    }
  }
  return std::nullopt;
}

void FakeMemory::free_pages(uint64_t start, uint64_t size) {
  const auto after = pages.upper_bound(start);
  fake::require(after != pages.begin() && start % 4096 == 0, "FreePages of what is not allocated");
  const auto [first, whole] = *std::prev(after);
  fake::require(start + size <= first + whole, "FreePages of what is not allocated");

  freed_page_bytes.push_back(size);
  // Part of a block may be freed, and what is left on either side stays recorded. Freeing the
  // middle page of three leaves two blocks of one page.
  pages.erase(first);
  if (first < start) {
    pages[first] = start - first;
  }
  if (start + size < first + whole) {
    pages[start + size] = first + whole - (start + size);
  }
  if (is_backed(start)) {
    ASAN_POISON_MEMORY_REGION(pointer_at(start), size);
  }
  ++map_key;
}
