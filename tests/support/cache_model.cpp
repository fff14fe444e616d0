/*
 * Tracks which words a real cache would hide from memory or from the instruction side, using sets
 * of addresses and no data. Writes reported to `access` enter the sets, `operation` takes words
 * out as maintenance and barriers are reported, and `fetch` and `access` check against them.
 * Whether the MMU and the cache are on is read from the emulator's CP15 at that moment, so reports
 * must arrive in program order.
 */
#include "tests/support/cache_model.h"

namespace {

constexpr uint32_t line_size = 64;
constexpr uint32_t sctlr_mmu = 0x1;
constexpr uint32_t sctlr_dcache = 0x4;
constexpr uint32_t section_cacheable = 0x8;
constexpr uint32_t section_execute_never = 0x10;

}  // namespace

bool CacheModel::translating() const { return (cpu_.cp15["SCTLR"] & sctlr_mmu) != 0; }

// Without a table of the image's own, the firmware's maps everything as RAM.
uint32_t CacheModel::section_entry(uint32_t address) const {
  // The top 12 bits pick a 4-byte entry for a 1 MiB section: 0x40200000 is entry 0x402, at offset
  // 0x1008.
  const uint32_t table = cpu_.cp15["TTBR0"];
  return table == 0 ? section_cacheable : cpu_.read_word(table + (address >> 20) * 4);
}

void CacheModel::fetch(uint32_t address) {
  // Firmware keeps the code that it loads coherent only for as long as the MMU is on.
  if (stale_.contains(address) || (!translating() && dirty_.contains(address))) {
    faults.try_emplace("ran code that the instruction side may not see", hex(address));
  }
  if (translating() && (section_entry(address) & section_execute_never) != 0) {
    faults.try_emplace("ran execute-never code", hex(address));
  }
}

void CacheModel::access(uint32_t address, int size, bool is_write) {
  if (address % std::min(size, 4) != 0) {
    faults.try_emplace("unaligned access", hex(address));
  }
  const bool cached = translating() && (cpu_.cp15["SCTLR"] & sctlr_dcache) != 0 &&
                      (section_entry(address) & section_cacheable) != 0;
  // The 64-bit counter ends the loop even for a word at 0xFFFFFFFC.
  for (uint64_t word = address & ~3U; word < uint64_t{address} + size; word += 4) {
    if (!cached && dirty_.contains(word)) {
      faults.try_emplace("bypassed a dirty line", hex(address));
    }
    if (is_write) {
      stale_.insert(word);
    }
    if (is_write && cached) {
      dirty_.insert(word);
      // A word written again after its clean but before the barrier must stay dirty.
      cleaning_.erase(word);
    }
  }
}

void CacheModel::operation(const std::string& name, uint32_t value) {
  if (name == "DCCIMVAC") {
    const uint32_t line = value & ~(line_size - 1);
    cleaning_.insert(dirty_.lower_bound(line), dirty_.upper_bound(line + (line_size - 1)));
  } else if (name == "drain" || name == "dsb") {
    for (const uint32_t word : std::exchange(cleaning_, {})) {
      dirty_.erase(word);
    }
  } else if (name == "inv-I") {
    // A word that is still dirty stays stale, because a refetch would take the old contents from
    // memory.
    std::erase_if(stale_, [this](uint32_t word) { return !dirty_.contains(word); });
  }
}

void CacheModel::make_dirty(uint32_t address, uint32_t size) {
  for (uint32_t offset = 0; offset < size; offset += 4) {
    dirty_.insert(address + offset);
  }
}

bool CacheModel::is_in_memory(uint32_t address, uint32_t size) const {
  return dirty_.lower_bound(address) == dirty_.upper_bound(address + size - 1);
}
