// From a kernel to a boot image. The image cannot print, so every mistake is caught here and thrown
// as a std::runtime_error with words for the user.
#pragma once

#include <cstdint>
#include <memory>

#include "tools/elf_file.h"
#include "tools/process.h"

Bytes demo_kernel();

// Runs the xz command with these options.
Bytes compress(const Bytes& data, const Arguments& options);

// The compressed kernel, followed by its size word. Refuses an ELF or xz file.
Bytes make_payload(const Bytes& kernel);

// Refuses a payload that would halt the boot, holds such a file, or would outgrow the UEFI
// reservation. Returns the size of the kernel in it.
uint32_t check_payload(const Bytes& payload, uint64_t zero_fill);

// The program linked around a payload, and checked.
class BootImage {
 public:
  explicit BootImage(const Bytes& payload, uint32_t zero_fill = 0,
                     const Arguments& extra_link_arguments = {});

  [[nodiscard]] fs::path path() const { return directory_ / "vorix-boot.img"; }
  [[nodiscard]] fs::path elf_path() const { return directory_ / "vorix-boot.elf"; }
  [[nodiscard]] const Bytes& bytes() const { return bytes_; }
  [[nodiscard]] const ElfFile& elf() const { return *elf_; }

  // A symbol's offset in the file, which is also its offset in memory.
  uint32_t operator[](std::string_view symbol) const { return elf_->address_of(symbol); }

 private:
  ScratchDir directory_;
  Bytes bytes_;
  std::unique_ptr<ElfFile> elf_;
};
