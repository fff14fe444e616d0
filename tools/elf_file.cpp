/*
 * Reads a linked ELF file into two tables, symbols and relocations, and answers questions about
 * addresses from them. The constructor does all the parsing: the section headers lead to the
 * symbol tables, and those must be read before the relocations, which name symbols by index. Names
 * and contents are copied out, so the file's bytes are gone once it returns. Lookups rely on the
 * sort by address.
 */
#include "tools/elf_file.h"

#include <elf.h>

#include <algorithm>
#include <stdexcept>

namespace {

template <typename Record>
std::vector<Record> records_at(const Bytes& file, size_t offset, size_t size) {
  // Offsets and sizes in the file have 32 bits, so the sum does not wrap in a 64-bit size_t.
  if (offset + size > file.size()) {
    throw std::runtime_error("a damaged ELF file");
  }
  std::vector<Record> records(size / sizeof(Record));
  // Copied, not cast in place, since the records may lie at unaligned offsets.
  std::copy_n(file.data() + offset, records.size() * sizeof(Record),
              reinterpret_cast<uint8_t*>(records.data()));
  return records;
}

template <typename Record>
std::vector<Record> records_in(const Bytes& file, const Elf32_Shdr& section) {
  return records_at<Record>(file, section.sh_offset, section.sh_size);
}

std::string name_in(const Bytes& file, const Elf32_Shdr& strings, uint32_t offset) {
  const uint8_t* name = &file.at(strings.sh_offset + offset);
  // The name ends at its zero byte, or at the end of the file if there is none.
  return {name, std::find(name, file.data() + file.size(), 0)};
}

}  // namespace

ElfFile::ElfFile(const fs::path& path) {
  const Bytes file = read_file(path);
  const Elf32_Ehdr header = records_at<Elf32_Ehdr>(file, 0, sizeof(Elf32_Ehdr)).front();
  const auto sections =
      records_at<Elf32_Shdr>(file, header.e_shoff, header.e_shnum * sizeof(Elf32_Shdr));
  // Undefined symbols have index 0, a section without flags, and special indices such as SHN_ABS
  // lie past the table, so neither counts as loaded.
  const auto is_loaded = [&](size_t index) {
    return index < sections.size() && (sections[index].sh_flags & SHF_ALLOC) != 0;
  };
  const auto section_name = [&](size_t index) {
    return name_in(file, sections.at(header.e_shstrndx), sections[index].sh_name);
  };

  std::vector<std::string> symbol_names;
  for (const Elf32_Shdr& section : sections) {
    if (section.sh_type != SHT_SYMTAB) {
      continue;
    }
    for (const Elf32_Sym& symbol : records_in<Elf32_Sym>(file, section)) {
      const std::string name = name_in(file, sections.at(section.sh_link), symbol.st_name);
      // Kept even for symbols that are skipped below, so that positions here match the indices in
      // relocations.
      symbol_names.push_back(name);
      if (!name.empty() && is_loaded(symbol.st_shndx)) {
        symbols_.push_back({name, symbol.st_value, symbol.st_size, section_name(symbol.st_shndx)});
      }
    }
  }
  // Stable, so symbols at one address stay in the order of the file.
  std::stable_sort(symbols_.begin(), symbols_.end(),
                   [](const Symbol& a, const Symbol& b) { return a.address < b.address; });

  for (const Elf32_Shdr& section : sections) {
    // For a relocation section, sh_info is the section it applies to. This leaves out debug
    // sections.
    if (section.sh_type == SHT_REL && is_loaded(section.sh_info)) {
      for (const Elf32_Rel& entry : records_in<Elf32_Rel>(file, section)) {
        // r_info packs the symbol's index above an 8-bit type: 0x51C is symbol 5, type 28.
        relocations_.push_back({entry.r_offset, ELF32_R_TYPE(entry.r_info),
                                symbol_names.at(ELF32_R_SYM(entry.r_info)),
                                section_name(section.sh_info)});
      }
    }
  }
}

uint32_t ElfFile::address_of(std::string_view name) const {
  for (const Symbol& symbol : symbols_) {
    if (symbol.name == name) {
      return symbol.address;
    }
  }
  throw std::runtime_error("no symbol " + std::string(name));
}

std::string ElfFile::describe(uint32_t address) const {
  std::string place = hex(address);
  for (const Symbol& symbol : symbols_) {
    // The last match wins, which is the nearest as the list is sorted: 0x148 with `foo` at 0x140
    // gives "foo+0x8". Mapping symbols such as $a would say nothing to a reader.
    if (symbol.address <= address && !symbol.name.starts_with('$')) {
      place = symbol.name + "+" + hex(address - symbol.address);
    }
  }
  return place;
}
