// The UEFI road on real firmware, judged by what the kernel finds. Records are read by offset, as a
// kernel would, and not through the stub's own declarations.
#include <libfdt.h>

#include <thread>

#include "lib/bytes.h"
#include "tests/machines/report.h"

namespace {

uint32_t u16_at(const Bytes& bytes, size_t offset) { return load_le<uint16_t>(&bytes.at(offset)); }
uint32_t u32_at(const Bytes& bytes, size_t offset) { return load_le<uint32_t>(&bytes.at(offset)); }

Arguments edk2_with(const std::string& command_line, const fs::path& image = demo_image().path()) {
  return edk2_firmware() + Arguments{"-kernel", image, "-append", command_line};
}

// A machine whose demo kernel has run.
struct Booted {
  explicit Booted(Qemu& qemu) : machine(qemu), report(qemu) {
    // The big-endian word at offset 4 of a device tree is its total size, so four bytes are read
    // first to learn how much to fetch. `report` must be complete by now, since r2 comes from it.
    tree = machine.read_memory(report["r2"],
                               load_be<uint32_t>(machine.read_memory(report["r2"] + 4, 4).data()));
  }

  // Returns the property's raw bytes, with a string's closing NUL included. A missing property
  // gives the same result as an empty one.
  [[nodiscard]] std::string chosen(const char* name) const {
    int size = 0;
    const void* value =
        fdt_getprop(tree.data(), fdt_path_offset(tree.data(), "/chosen"), name, &size);
    return value != nullptr ? std::string(static_cast<const char*>(value), size) : "";
  }

  [[nodiscard]] uint32_t number(const std::string& name, size_t width) const {
    const Bytes value = bytes_of(chosen(("vorix," + name).c_str()));
    EXPECT_EQ(value.size(), width) << name;
    // Properties are big-endian, so the low word is the last four bytes: offset 4 for a width of
    // 8, offset 0 for a width of 4. A missing property fails the expectation above and then throws
    // here.
    return load_be<uint32_t>(&value.at(width - 4));
  }

  Bytes table(const std::string& name, uint32_t size) {
    return machine.read_memory(report[name + " at"], size);
  }

  struct Region {
    uint32_t type, physical, virtual_start, size;
    bool runtime;
  };

  std::vector<Region> memory_map() {
    const Bytes map =
        machine.read_memory(number("uefi-mmap-start", 8), number("uefi-mmap-size", 4));
    std::vector<Region> regions;
    // The step comes from the tree because firmware may use descriptors longer than the fields
    // read here. Byte 39 tops the 64-bit attributes at offset 32, and its high bit marks memory
    // that runtime services keep using.
    for (size_t at = 0; at < map.size(); at += number("uefi-mmap-desc-size", 4)) {
      regions.push_back({u32_at(map, at), u32_at(map, at + 8), u32_at(map, at + 16),
                         u32_at(map, at + 24) * 4096, map[at + 39] >= 0x80});
    }
    return regions;
  }

  uint32_t memory_type_at(uint32_t address) {
    for (const Region& region : memory_map()) {
      // One unsigned comparison checks both ends: for a region at 0x1000, address 0xFFF gives
      // 0xFFFFFFFF, which no size exceeds.
      if (address - region.physical < region.size) {
        return region.type;
      }
    }
    return UINT32_MAX;
  }

  // What every successful boot on this road gives.
  void expect_hand_over(bool hyp, bool virtual_map = true) {
    report.expect_kernel_entry(hyp, UINT32_MAX);
    const uint32_t kernel = report["started at"];
    EXPECT_EQ(kernel % 0x200000, 0x8000);
    EXPECT_EQ(machine.read_memory(kernel, demo_kernel().size()), demo_kernel());
    EXPECT_EQ(fdt_check_full(tree.data(), tree.size()), 0);
    // The U-Boot test's tree file has a reservation, so this also shows that it is gone by the
    // hand-over.
    EXPECT_EQ(fdt_num_mem_rsv(tree.data()), 0);
    EXPECT_EQ(machine.read_memory(number("uefi-system-table", 8), 8), bytes_of("IBI SYST"));
    EXPECT_EQ(number("uefi-mmap-desc-ver", 4), 1);
    // The second address is the last byte of a 32 MiB span that begins 0x5000 below the kernel:
    // 0x2000000 - 0x5000 - 1 = 0x1FFAFFF.
    for (const uint32_t address : {kernel - 0x4000, kernel + 0x1FFAFFF, report["r2"]}) {
      EXPECT_EQ(memory_type_at(address), 2) << hex(address) << " should be loader data";
    }
    expect_runtime_addresses(virtual_map);

    const Bytes cpu = table("CPU state", 16);
    // Two pairs of words, each a CPSR and a control register. The MMU must be on in both, whereas
    // `expect_kernel_entry` wants it off once the kernel has control.
    for (const size_t at : {0, 8}) {
      EXPECT_EQ(u32_at(cpu, at) & 0x1F, hyp ? 0x1A : 0x13);
      EXPECT_EQ(u32_at(cpu, at + 4) & 1, 1);
    }
    EXPECT_EQ(table("memory reservations", 16), Bytes(16, 0));
  }

  void expect_runtime_addresses(bool virtual_map) {
    uint32_t free_from = 0x20000000;
    int count = 0;
    for (const Region& region : memory_map()) {
      if (!region.runtime) {
        continue;
      }
      ++count;
      if (virtual_map) {
        // Regions must follow one another with gaps under 2 MiB. The unsigned difference also
        // rejects an overlap: 0x1FFF0000 against 0x20000000 gives 0xFFFF0000.
        EXPECT_LT(region.virtual_start - free_from, 0x200000);
        EXPECT_EQ(region.virtual_start % 0x10000, region.physical % 0x10000);
        free_from = region.virtual_start + region.size;
      } else {
        EXPECT_EQ(region.virtual_start, region.physical);
      }
    }
    EXPECT_GT(count, 0);

    // The firmware converts this pointer if, and only if, it was given the map.
    const uint32_t runtime_services =
        u32_at(machine.read_memory(number("uefi-system-table", 8) + 56, 4), 0);
    // A converted pointer lies in the range that starts at 0x20000000, below RAM; an unconverted
    // one is still a physical address in RAM.
    EXPECT_EQ(runtime_services < virt_ram_start, virtual_map);
  }

  Qemu& machine;
  Report report;
  Bytes tree;
};

TEST(Edk2, HandsOverTheCommandLineInitrdAndSeed) {
  const ScratchDir directory;
  const Bytes initrd = random_bytes(5000);
  Qemu machine(edk2_with(R"(a="b quiet" c)") +
               Arguments{"-initrd", directory.put("initrd", initrd), "-device", "virtio-rng-pci"});
  Booted booted(machine);
  booted.expect_hand_over(false);
  EXPECT_THAT(booted.report.console,
              HasSubstr("EFI stub: Entering in SVC mode with MMU enabled\n"
                        "EFI stub: Booting Vorix Kernel...\n"
                        "EFI stub: Using DTB from configuration table\n"
                        "EFI stub: Loaded initrd from VORIX_EFI_INITRD_MEDIA_GUID device path\n"
                        "EFI stub: Exiting boot services...\n"));
  EXPECT_THAT(booted.chosen("bootargs"), testing::StartsWith(R"(a="b quiet" c)"));

  const uint32_t start = booted.number("initrd-start", 8);
  EXPECT_EQ(machine.read_memory(start, booted.number("initrd-end", 8) - start), initrd);

  const Bytes seed = booted.table("random seed", 36);
  EXPECT_EQ(u32_at(seed, 0), 32);
  // More than 16 distinct values among 32 bytes tells random data from a constant fill or a short
  // repeating pattern.
  EXPECT_GT(std::set(seed.begin() + 4, seed.end()).size(), 16);
  EXPECT_EQ(booted.memory_type_at(booted.report["random seed at"]), 9);
}

TEST(Edk2, ObeysQuietAndNovamap) {
  Qemu machine(edk2_with("quiet efi=novamap"));
  Booted booted(machine);
  booted.expect_hand_over(false, false);
  EXPECT_THAT(booted.report.console, HasSubstr("with MMU enabled\nDemo kernel started"));
  // `chosen` takes the full property name; `number` would add the prefix itself and fail on a
  // missing property.
  EXPECT_EQ(booted.chosen("vorix,initrd-start"), "");
}

TEST(Edk2, BootsASignedImage) {
  const ScratchDir directory;
  const auto run = [&](const Arguments& command) { return run_command(command, directory.path()); };
  run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test", "-keyout",
       "key", "-out", "cert"});
  EXPECT_THAT(
      run({"sbsign", "--key", "key", "--cert", "cert", "--output", "signed", demo_image().path()}),
      Not(HasSubstr("warning")));
  EXPECT_THAT(run({"sbverify", "--cert", "cert", "signed"}), HasSubstr("verification OK"));

  Qemu machine(edk2_with("signed", directory / "signed"));
  Booted(machine).expect_hand_over(false);
}

TEST(Edk2, DescribesTheFramebufferInTheModeAskedFor) {
  const struct {
    const char* option;
    uint32_t width, height;
  } cases[] = {
      {"plain", 800, 600}, {"video=efifb:640x480-bgr", 640, 480}, {"video=efifb:auto", 1024, 768}};
  for (const auto& [option, width, height] : cases) {
    Qemu machine(edk2_with(option) + Arguments{"-device", "ramfb"});
    Booted booted(machine);
    const Bytes fb = booted.table("framebuffer", 64);
    // The fields are width, height, bits per pixel, bytes per line and total bytes. For 640x480
    // the last two are 2560 and 1228800.
    EXPECT_THAT((std::vector{u16_at(fb, 0x12), u16_at(fb, 0x14), u16_at(fb, 0x16), u16_at(fb, 0x24),
                             u32_at(fb, 0x1C)}),
                ElementsAre(width, height, 32, width * 4, width * 4 * height));
    // Pairs of size and bit position for red, green, blue and the unused byte. Red at bit 16 and
    // blue at bit 0 put blue first in memory.
    EXPECT_THAT(slice(fb, 0x26, 8), ElementsAre(8, 16, 8, 8, 8, 0, 8, 24));
    EXPECT_EQ(booted.memory_type_at(u32_at(fb, 0x18)), 0) << "the firmware reserves its pixels";
    EXPECT_EQ(booted.memory_type_at(booted.report["framebuffer at"]), 6);
  }
}

TEST(Edk2, ListsTheModesUntilAKeyIsPressed) {
  Qemu machine(edk2_with("video=efifb:list") + Arguments{"-device", "ramfb"});
  machine.await("Press any key");
  const auto pressed = std::chrono::steady_clock::now();
  machine.type(" ");
  machine.await("Exiting boot services");
  // The limit shows that the key ended the wait: a boot that went on only after a longer timeout
  // would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(9));
  EXPECT_THAT(Report(machine).console, HasSubstr("Mode   0   : Resolution 640x480-bgr\n"
                                                 "Mode   1 * : Resolution 800x600-bgr\n"));
}

TEST(Edk2, PublishesNoFramebufferForABltOnlyDisplay) {
  Qemu machine(edk2_with("plain") + Arguments{"-device", "virtio-gpu-pci"});
  // The CPU state label proves that the report was printed, so the absence of a framebuffer means
  // something.
  EXPECT_THAT(Report(machine).console,
              testing::AllOf(HasSubstr("CPU state at"), Not(HasSubstr("framebuffer"))));
}

TEST(Edk2, TakesBusMasteringFromBridgesWhenAsked) {
  // ECAM gives each device 32 KiB, so device 5 is at 0x3F028000, and its command register is 4
  // bytes in.
  constexpr uint32_t bridge_command = 0x3F000000 + (5 << 15) + 4;  // of device 5, through ECAM
  for (const bool asked : {false, true}) {
    Qemu machine(edk2_with(asked ? "efi=disable_early_pci_dma" : "plain") +
                 Arguments{"-device", "pci-bridge,id=bridge,chassis_nr=1,addr=5", "-device",
                           "virtio-rng-pci,bus=bridge,addr=1"});
    machine.run_demo_kernel_to_its_end();
    // Bit 2 is bus mastering. The run without the option shows that the firmware leaves it set, so
    // a clear bit is the option's work.
    EXPECT_EQ(u16_at(machine.read_memory(bridge_command, 2), 0) & 0x4, asked ? 0 : 0x4);
  }
}

TEST(Edk2, CopiesTheTpmLogUpToItsLastEvent) {
  const ScratchDir state;
  Process tpm(
      {"swtpm", "socket", "--tpm2", "--tpmstate", "dir=.", "--ctrl", "type=unixio,path=socket"},
      state.path());
  // QEMU needs the socket to be there when it starts. The wait lasts at most 500 times 20 ms, or
  // 10 seconds.
  for (int tries = 0; tries < 500 && !fs::exists(state / "socket"); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Qemu machine(edk2_with("plain") +  // a socket's path must be short
               Arguments{"-chardev",
                         "socket,id=tpm,path=" + fs::relative(state / "socket").string(), "-tpmdev",
                         "emulator,id=tpm,chardev=tpm", "-device", "tpm-tis-device,tpmdev=tpm"});
  Booted booted(machine);
  // The first word is the log's length, read alone to size the second read: 9 bytes of header, the
  // log and 3 bytes that must be zero.
  const uint32_t log_size = u32_at(booted.table("TPM event log", 4), 0);
  const Bytes record = booted.table("TPM event log", log_size + 12);
  EXPECT_EQ(record[8], 2);
  EXPECT_EQ(slice(record, 9 + log_size, 3), Bytes(3, 0));

  const Bytes log = slice(record, 9, log_size + 3);
  const std::map<uint32_t, uint32_t> digest_sizes = {{0x4, 20}, {0xB, 32}, {0xC, 48}, {0xD, 64}};
  // The first event has the older format: a 32-byte header with the data's length at offset 28,
  // then the data. It is skipped and not counted.
  size_t at = 32 + u32_at(log, 28);
  int events = 0;
  // Each later event has 12 bytes up to its digests, 2 bytes plus the hash for each digest, a
  // 4-byte length and the data. With one SHA-256 digest and 10 bytes of data that is 12 + 34 + 4 +
  // 10 = 60.
  for (; at < log_size; ++events) {
    const uint32_t digests = u32_at(log, at + 8);
    at += 12;
    for (uint32_t i = 0; i < digests; ++i) {
      at += 2 + digest_sizes.at(u16_at(log, at));
    }
    at += 4 + u32_at(log, at);
  }
  EXPECT_EQ(at, log_size);
  EXPECT_GT(events, 3);
}

class UBootUefi : public testing::TestWithParam<bool> {};

TEST_P(UBootUefi, ReturnsForAMissingTreeOrAFolderAndThenBootsWithATree) {
  const bool hyp = GetParam();
  const ScratchDir disk;
  fs::create_directory(disk / "dtbs");
  write_file(disk / "vorix.efi", demo_image().bytes());
  write_file(disk / "dtbs/board.dtb",
             compile_tree(R"(chosen { from = "the file"; };)", "/memreserve/ 0x1000 0x1000;"));

  Qemu machine(in_hyp_mode(hyp) + u_boot_with_disk(disk));
  const std::string start = "load virtio 0 0x40400000 vorix.efi; bootefi 0x40400000";
  // The first two starts must return to the prompt, or the next command would never be typed. Each
  // start loads the image afresh, so no run uses a copy altered by the one before.
  give_u_boot_commands(
      machine, {"setenv bootargs dtb=missing.dtb", start, "setenv bootargs dtb=dtbs/", start,
                "setenv bootargs dtb=/dtbs/board.dtb", start});
  Booted booted(machine);
  booted.expect_hand_over(hyp);
  EXPECT_THAT(booted.report.console,
              testing::AllOf(
                  HasSubstr(hyp ? "in HYP mode with MMU enabled" : "in SVC mode with MMU enabled"),
                  HasSubstr("EFI stub: ERROR: Failed to open file: missing.dtb\n"
                            "EFI stub: ERROR: Failed to load device tree!\n"),
                  HasSubstr("EFI stub: ERROR: Failed to read file\n"),
                  HasSubstr("Using DTB from command line"), HasSubstr(R"(from = "the file")"),
                  HasSubstr(R"(bootargs = "dtb=/dtbs/board.dtb")")));
}

INSTANTIATE_TEST_SUITE_P(, UBootUefi, testing::Bool(),
                         [](const auto& mode) { return mode.param ? "Hyp" : "Svc"; });

}  // namespace
