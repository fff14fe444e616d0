// What QEMU lacks and real boards punish: a write-back data cache that never evicts, an instruction
// cache that does not see it, execute-never, and alignment.
#pragma once

#include <set>
#include <string>

#include "tests/support/emulator.h"

class CacheModel {
 public:
  explicit CacheModel(Emulator& cpu) : cpu_(cpu) {}

  void fetch(uint32_t address);
  void access(uint32_t address, int size, bool is_write);
  void operation(const std::string& name, uint32_t value);

  // For what the firmware wrote through the cache before we began.
  void make_dirty(uint32_t address, uint32_t size);
  [[nodiscard]] bool is_in_memory(uint32_t address, uint32_t size) const;

  // The first address of each kind of fault.
  std::map<std::string, std::string> faults;

 private:
  [[nodiscard]] bool translating() const;
  [[nodiscard]] uint32_t section_entry(uint32_t address) const;

  Emulator& cpu_;

  // Addresses of words.
  std::set<uint32_t> dirty_;     // not yet in memory
  std::set<uint32_t> cleaning_;  // in memory after the next data barrier
  std::set<uint32_t> stale_;     // the instruction cache may hold older contents
};
