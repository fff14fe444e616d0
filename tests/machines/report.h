// What the demo kernel printed.
#pragma once

#include <regex>
#include <stdexcept>

#include "tests/support/fixtures.h"
#include "tools/qemu.h"

class Report {
 public:
  // Runs the machine to the demo kernel's end.
  explicit Report(Qemu& machine) {
    machine.run_demo_kernel_to_its_end();
    console = machine.console();
  }

  // The number that follows `label`.
  uint32_t operator[](const std::string& label) const {
    std::smatch match;
    // Searching starts at the first "Demo kernel", so equal labels in the firmware's earlier
    // output are not matched. Without that text `find` returns npos and `substr` throws.
    const std::string report = console.substr(console.find("Demo kernel"));
    if (!std::regex_search(report, match, std::regex("\\b" + label + " (0x[0-9a-f]+)"))) {
      throw std::runtime_error("no " + label + " in:\n" + console);
    }
    return std::stoul(match[1], nullptr, 16);
  }

  void expect_kernel_entry(bool hyp, uint32_t machine_type) const {
    const Report& report = *this;
    EXPECT_EQ(report["r0"], 0);
    EXPECT_EQ(report["r1"], machine_type);
    // The mask keeps the mode and the Thumb bit: 0x1A is HYP and 0x13 is SVC, both in ARM state.
    EXPECT_EQ(report["CPSR"] & 0x3F, hyp ? 0x1A : 0x13);
    EXPECT_EQ(report["SCTLR"] & 0x5, 0);
    if (hyp) {
      // Bits 0 and 2 are the MMU and the data cache; bit 30 would have exceptions taken in Thumb
      // state.
      EXPECT_EQ(report["HSCTLR"] & 0x40000005, 0);
    }
  }

  std::string console;
};

inline Arguments in_hyp_mode(bool hyp) {
  return {"-M", hyp ? "virtualization=on" : "virtualization=off"};
}

// U-Boot, with a folder as its disk "virtio 0".
inline Arguments u_boot_with_disk(const ScratchDir& disk) {
  return {"-bios",   u_boot_path,
          "-drive",  "if=none,id=disk,format=raw,readonly=on,file=fat:" + disk.path().string(),
          "-device", "virtio-blk-device,drive=disk"};
}

inline void give_u_boot_commands(Qemu& machine, const std::vector<std::string>& commands) {
  machine.await("Hit any key");
  machine.type("\n");
  for (const std::string& command : commands) {
    // Waiting for each prompt means the previous command has returned; nothing here waits for the
    // last one.
    machine.await("=> ");
    machine.type(command + "\n");
  }
}
