/*
 * Inspects a linked image for things that would break once it runs at another address, or before
 * its setup is done. ImageCheck goes over the relocations, the GOT, the zero-initialised symbols
 * and the instructions, and gathers breaches in one string, so a single run can show several.
 * check_image() throws if that string is not empty. Addresses serve as file offsets here, which
 * holds because the image is linked from zero with its sections in place. The rules lean on
 * symbols from the linker script, and a missing one ends the check with an exception.
 */
#include "tools/image_check.h"

#include <elf.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "lib/bytes.h"

namespace {

// Used twice: these may have GOT slots, and they alone may be zero-initialised. A new variable of
// this kind must be added here.
constexpr std::string_view zero_initialised_variables[] = {"arena_start", "arena_end", "arena_next",
                                                           "arena_live_count", "crc_byte_table"};
constexpr std::string_view other_got_objects[] = {"payload_start", "payload_end",
                                                  "halt_with_message"};
constexpr std::string_view stack_guard = "__stack_chk_guard";

bool is_got_relocation(uint32_t type) { return type == R_ARM_GOT32 || type == R_ARM_GOT_PREL; }

// Types whose value is a distance, and so stays right when the whole image moves, or that need no
// value. The GOT types pass too, as check_relocations() has a separate rule for them.
bool is_position_independent(uint32_t type) {
  static const std::set<uint32_t> relative = {R_ARM_NONE,   R_ARM_REL32, R_ARM_CALL,
                                              R_ARM_JUMP24, R_ARM_GOTPC, R_ARM_V4BX};
  return relative.contains(type) || is_got_relocation(type);
}

bool is_floating_point(uint32_t instruction) {
  // Bits 9 to 11 select coprocessor 10 or 11, which hold VFP and SIMD. The second test lets SVC
  // through, since its low 24 bits are a free number: 0xEE300A00 is a VADD, but 0xEF000A00 is an
  // SVC.
  const bool on_coprocessor_10_or_11 =
      (instruction & 0x0C000E00) == 0x0C000A00 && (instruction & 0x0F000000) != 0x0F000000;
  // SIMD data processing, then SIMD loads and stores of elements. Bit 20 must be clear in the
  // second, or preload hints would match.
  const bool is_simd =
      (instruction & 0xFE000000) == 0xF2000000 || (instruction & 0xFF100000) == 0xF4000000;
  return on_coprocessor_10_or_11 || is_simd;
}

class ImageCheck {
 public:
  ImageCheck(const ElfFile& elf, const Bytes& image) : elf_(elf), image_(image) {}

  std::string breaches() {
    // word_at() reads the file by address, so file and memory must have the same layout up to the
    // end.
    if (image_.size() != elf_.address_of("load_end")) {
      report(0, "the file does not end at load_end: place every section in image/image.ld");
    }
    check_relocations();
    check_got_slots();
    check_zero_initialised_data();
    check_instructions();
    return breaches_;
  }

 private:
  void report(uint32_t address, const std::string& text) {
    breaches_ += "\n  " + elf_.describe(address) + ": " + text;
  }

  // `start` is included and `end` is not.
  [[nodiscard]] bool lies_between(uint32_t address, const char* start, const char* end) const {
    return address >= elf_.address_of(start) && address < elf_.address_of(end);
  }

  [[nodiscard]] uint32_t word_at(uint32_t address) const {
    return load_le<uint32_t>(&image_.at(address));
  }

  void check_relocations() {
    for (const auto& [address, type, symbol, section] : elf_.relocations()) {
      // These places may hold link-time addresses; anywhere else such a value would be wrong after
      // a move.
      const bool may_be_absolute =
          section == ".header" || section == ".extension_table" ||
          lies_between(address, "link_layout_words", "relative_layout_words");
      if (!is_position_independent(type) && !may_be_absolute) {
        report(address, "an absolute address, which nothing adjusts: keep pointers out of data");
      }
      // A GOT slot holds an absolute address until it is adjusted, so only code in the marked
      // range may go through it. The stack guard is exempt wherever it is used.
      if (is_got_relocation(type) && symbol != stack_guard &&
          !lies_between(address, "got_users_start", "got_users_end")) {
        report(address, "reaches " + symbol + " through the GOT, perhaps before it is adjusted");
      }
    }
  }

  void check_got_slots() {
    // Slots carry no names, so the comparison is by the address each one holds.
    std::set<uint32_t> allowed = {elf_.address_of(stack_guard)};
    for (const std::string_view name : zero_initialised_variables) {
      allowed.insert(elf_.address_of(name));
    }
    for (const std::string_view name : other_got_objects) {
      allowed.insert(elf_.address_of(name));
    }
    const uint32_t end = elf_.address_of("global_offset_table_end");
    for (uint32_t slot = elf_.address_of("global_offset_table"); slot < end; slot += 4) {
      if (!allowed.contains(word_at(slot))) {
        report(word_at(slot),
               "has a GOT slot that does not belong: make it hidden, and not inline");
      }
    }
  }

  void check_zero_initialised_data() {
    for (const ElfFile::Symbol& symbol : elf_.symbols()) {
      // Symbols without a size are skipped, as they are only markers.
      if (symbol.section == ".bss" && symbol.size > 0 &&
          std::ranges::count(zero_initialised_variables, symbol.name) == 0) {
        report(symbol.address,
               "zero-initialised data, cleared only after the stub has run: put it "
               "in .data");
      }
    }
  }

  // The assembler marks where ARM code, Thumb code and data begin with $a, $t and $d.
  void check_instructions() {
    bool in_arm_code = false;
    uint32_t address = 0;
    for (const ElfFile::Symbol& symbol : elf_.symbols()) {
      if (!symbol.name.starts_with('$')) {
        continue;
      }
      // Covers the stretch from the previous marker to this one, if it was ARM code: $a at 0 and
      // $d at 0x20 check the words from 0 to 0x1C. This needs the symbols sorted by address.
      for (; in_arm_code && address < symbol.address; address += 4) {
        if (is_floating_point(word_at(address))) {
          report(address, "a floating-point instruction, and the unit may be off: use integers");
        }
      }
      if (symbol.name.starts_with("$t")) {
        report(symbol.address, "Thumb code: compile it with -marm");
      }
      in_arm_code = symbol.name.starts_with("$a");
      address = symbol.address;
    }
  }

  const ElfFile& elf_;
  const Bytes& image_;
  std::string breaches_;
};

}  // namespace

void check_image(const ElfFile& elf, const Bytes& image) {
  if (const std::string breaches = ImageCheck(elf, image).breaches(); !breaches.empty()) {
    throw std::runtime_error("the linked image breaks its rules:" + breaches);
  }
}
