// Reads the 32-bit ELF files that our own linker runs produce. Any other file is safe to try.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/files.h"

class ElfFile {
 public:
  struct Symbol {
    std::string name;
    uint32_t address;
    uint32_t size;
    std::string section;
  };

  // Present if the file was linked with --emit-relocs.
  struct Relocation {
    uint32_t address;
    uint32_t type;
    std::string symbol;
    std::string section;
  };

  explicit ElfFile(const fs::path& path);

  // Both cover only what is loaded. The symbols are sorted by address.
  [[nodiscard]] const std::vector<Symbol>& symbols() const { return symbols_; }
  [[nodiscard]] const std::vector<Relocation>& relocations() const { return relocations_; }

  // Throws if there is no such symbol.
  [[nodiscard]] uint32_t address_of(std::string_view name) const;

  // The nearest symbol at or below the address, for messages.
  [[nodiscard]] std::string describe(uint32_t address) const;

 private:
  std::vector<Symbol> symbols_;
  std::vector<Relocation> relocations_;
};
