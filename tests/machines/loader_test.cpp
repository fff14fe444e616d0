// The boot-loader road in QEMU, which has the modes that Unicorn lacks.
#include "tests/machines/report.h"

namespace {

// The test loader's plan. RAM is as QEMU has it; the base below is what the image should find.
constexpr uint32_t orders_address = 0x47000000;
constexpr uint32_t r2_address = 0x47001000;
constexpr uint32_t ram_base = 0x48000000;
constexpr uint32_t kernel_address = ram_base + 0x8000;
constexpr uint32_t kernel_size = 0x30000;
constexpr uint32_t machine_type = 0x8E0;

enum Mode : uint8_t { user = 0x10, fiq = 0x11, svc = 0x13, hyp = 0x1A };
enum Place : uint8_t {
  far_above,
  on_the_kernel,
  at_ram_base,
  behind_the_kernel,
  in_the_kernels_end
};
enum R2 : uint8_t { tree, tag_list, nothing };
enum Entry : uint8_t { boot_entry, handover_entry };

struct Start {
  const char* name;
  Mode mode;
  Place place;
  R2 r2;
  Entry entry = boot_entry;
  const char* gic = "2";
};

class TestLoader : public testing::TestWithParam<Start> {
 protected:
  // A multiple of 32, for HYP mode's sake.
  [[nodiscard]] uint32_t load_address() const {
    const uint32_t kernel_end = kernel_address + kernel_size;
    const uint32_t just_clear = (kernel_end - image["fix_got_and_clear_bss"] + 31) & ~31U;
    const uint32_t places[] = {ram_base + 0x100000, kernel_address, ram_base, just_clear,
                               just_clear - 32};
    return places[GetParam().place];
  }

  [[nodiscard]] uint32_t expected_displacement() const {
    const Place place = GetParam().place;
    return place == far_above || place == behind_the_kernel
               ? 0
               : ((kernel_address + kernel_size + 0x900) & ~0xFFU) -
                     ((load_address() + image["restart_point"]) & ~0x1FU);
  }

  // Returns the r2 that the kernel should get.
  uint32_t prepare(Qemu& machine) const {
    const Start& start = GetParam();
    const Bytes blob = start.r2 == tree ? tree_with_memory(virt_ram_start, 0x20000000)
                                        : le_words({2, 0x54410001, 0, 0});
    const uint32_t r2 = start.r2 == nothing ? 0 : r2_address;
    const uint32_t load = load_address();
    machine.write_memory(ram_base, Bytes(0x140000, 0xA5));
    machine.write_memory(load, image.bytes());
    machine.write_memory(r2_address, blob);
    machine.write_memory(orders_address,
                         start.entry == boot_entry
                             ? le_words({0xBAD, machine_type, r2, start.mode, load})
                             : le_words({kernel_address, r2, static_cast<uint32_t>(blob.size()),
                                         start.mode, load + image["uefi_handover_entry"]}));
    return r2;
  }

  const Bytes kernel = slice(demo_kernel() + code_like_bytes(kernel_size), 0, kernel_size);
  const BootImage image{make_payload(kernel)};
};

TEST_P(TestLoader, StartsTheKernel) {
  const Start& start = GetParam();
  Qemu machine(in_hyp_mode(start.mode == hyp) +
               Arguments{"-M", std::string("gic-version=") + start.gic, "-bios",
                         target_build_dir() / "test_loader.bin"});
  const uint32_t r2 = prepare(machine);
  const Report report(machine);

  report.expect_kernel_entry(start.mode == hyp,
                             start.entry == boot_entry ? machine_type : UINT32_MAX);
  EXPECT_EQ(report["r2"], r2);
  EXPECT_EQ(report["started at"], kernel_address);
  EXPECT_NE(report["SCTLR"] & 0x1000, 0) << "the caches were never on";
  EXPECT_TRUE(machine.read_memory(kernel_address, kernel_size) == kernel);

  // The hand-over leaves the masks as they are unless it drops from HYP mode.
  const bool masks = start.entry == boot_entry || start.mode == hyp;
  EXPECT_EQ(report["CPSR"] & 0xC0, masks ? 0xC0 : 0);

  const uint32_t final_load = load_address() + expected_displacement();
  EXPECT_EQ(machine.read_memory(final_load + image["arena_start"], 4),
            le32(final_load + image["stack_top"]));
  if (start.mode == hyp) {
    EXPECT_EQ(report["HVBAR"], final_load + image["kernel_start_vectors"]);
    EXPECT_THAT(report.console, HasSubstr("HCR 0x0, HCPTR 0x0, HSTR 0x0,"));
    EXPECT_EQ(report["HDCR"] & ~0x1FU, 0);
    EXPECT_EQ(report["HSCTLR"], 0);
    EXPECT_EQ(report["VPIDR"] & 0xFF0FFFF0, 0x410FC0F0);
  }
}

constexpr Start starts[] = {
    {"SvcUnmoved", svc, far_above, tree},
    {"SvcMovedWithEarlyCaches", svc, on_the_kernel, tag_list},
    {"SvcMovedWithDeferredCaches", svc, at_ram_base, nothing},
    {"SvcJustBehindTheKernel", svc, behind_the_kernel, tree},
    {"SvcJustInsideTheKernel", svc, in_the_kernels_end, tree},
    {"User", user, on_the_kernel, tree},
    {"Fiq", fiq, far_above, tree},
    {"HypUnmoved", hyp, far_above, tag_list},
    {"HypWithGicV3", hyp, on_the_kernel, tree, boot_entry, "3"},
    {"HypMovedWithDeferredCaches", hyp, at_ram_base, tree},
    {"HypJustBehindTheKernel", hyp, behind_the_kernel, nothing},
    {"HypJustInsideTheKernel", hyp, in_the_kernels_end, tree},
    {"HandOverInSvcWithTheMmuOff", svc, far_above, tree, handover_entry},
    {"HandOverInHypWithTheMmuOff", hyp, far_above, tree, handover_entry},
};
INSTANTIATE_TEST_SUITE_P(, TestLoader, testing::ValuesIn(starts), CaseName());

TEST(RealLoader, QemusOwnStartsALargeKernel) {
  const Bytes kernel = demo_kernel() + read_file(u_boot_path);
  const BootImage image(make_payload(kernel));
  Qemu machine({"-kernel", image.path(), "-append", "from qemu"});
  const Report report(machine);
  report.expect_kernel_entry(false, UINT32_MAX);
  EXPECT_THAT(report.console, HasSubstr(R"(bootargs = "from qemu")"));
  EXPECT_TRUE(machine.read_memory(virt_ram_start + 0x8000, kernel.size()) == kernel);
}

TEST(RealLoader, UBootStartsItInSvcAndInHyp) {
  const ScratchDir disk;
  write_file(disk / "vorix.img", demo_image().bytes());
  for (const bool is_hyp : {false, true}) {
    Qemu machine(in_hyp_mode(is_hyp) + u_boot_with_disk(disk));
    give_u_boot_commands(machine,
                         {"load virtio 0 0x40400000 vorix.img", "setenv bootargs from u-boot",
                          "setenv machid 8e0", "bootz 0x40400000 - $fdtcontroladdr"});
    const Report report(machine);
    report.expect_kernel_entry(is_hyp, machine_type);
    EXPECT_THAT(report.console, HasSubstr(R"(bootargs = "from u-boot")"));
  }
}

}  // namespace
