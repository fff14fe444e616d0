// What no boot under QEMU shows of the HYP stub: its exact writes, and the calls that nothing
// makes.
#include "tests/support/emulator.h"

namespace {

// The fixture writes the image at address 0, so the values of its symbols serve directly as
// addresses to call and run. Register contents persist between calls in one test, which some tests
// rely on.
class HypStub : public testing::Test {
 protected:
  HypStub() { cpu.write(0, demo_image().bytes()); }

  std::vector<std::string> operations_of(uint32_t routine,
                                         const std::vector<uint32_t>& arguments = {}) {
    // Only the list of operations starts afresh; without this, writes of an earlier call would
    // appear in the result.
    cpu.operations.clear();
    cpu.call(routine, arguments);
    return cpu.operations;
  }

  const uint32_t prepare = demo_image()["prepare_hyp_for_kernel"];
  const uint32_t vectors = demo_image()["hyp_call_vectors"];
  Emulator cpu;
};

TEST_F(HypStub, NeutralisesHypStateOnlyInHypMode) {
  EXPECT_THAT(operations_of(prepare), IsEmpty());

  cpu.claims_hyp_mode = true;
  // Of 0xFF6 the low five bits survive, as 0xFF6 & 0x1F is 0x16.
  cpu.cp15["HDCR"] = 0xFF6;
  // Every bit but 5 starts set. In the result, 0xffe7fe7f, bit 5 is set and bits 7, 8, 19 and 20
  // are clear, so both directions are seen.
  cpu.cp15["SCTLR"] = ~0x20U;
  cpu.cp15["MPIDR"] = 0x80000102;
  EXPECT_THAT(
      operations_of(prepare),
      ElementsAre("HVBAR=" + hex(vectors), "HCR=0x0", "HCPTR=0x0", "HSTR=0x0", "HSCTLR=0x0",
                  "HDCR=0x16", "SCTLR=0xffe7fe7f", "VPIDR=0x412fc0f1", "VMPIDR=0x80000102"));
}

TEST_F(HypStub, TouchesTheVirtualGicOnlyIfItsRegistersCameOn) {
  cpu.claims_hyp_mode = true;
  // A nonzero top field of ID_PFR1 announces the GIC's system registers. The test above leaves it
  // alone and sees no GIC access.
  cpu.cp15["ID_PFR1"] = 1 << 28;
  const auto gic_operations = [&] {
    // The value is put back before each run, since the previous run may have left 0xf there. Going
    // from 0x6 to 0xf shows bits 0 and 3 being added.
    cpu.cp15["ICC_HSRE"] = 0x6;
    const std::vector<std::string> all = operations_of(prepare);
    // The first nine operations are those the test above lists.
    return std::vector(all.begin() + 9, all.end());
  };
  EXPECT_THAT(gic_operations(), ElementsAre("ICC_HSRE=0xf", "isb", "ICH_HCR=0x0"));
  // The write is still listed but does not stick, so ICH_HCR must not be touched.
  cpu.read_only = {"ICC_HSRE"};
  EXPECT_THAT(gic_operations(), ElementsAre("ICC_HSRE=0xf", "isb"));
}

TEST_F(HypStub, ServesItsTwoCallsAndStopsOnAnythingElse) {
  // Offset 0x14 is the slot through which an HVC from a less privileged mode arrives.
  const uint32_t trap = vectors + 0x14;
  EXPECT_THAT(operations_of(trap, {0, 0x4000}), ElementsAre("HVBAR=0x4000", "eret"));
  EXPECT_EQ(cpu.reg(0), 0);
  EXPECT_THAT(operations_of(trap, {2, 0x8000}), ElementsAre("eret"));
  EXPECT_EQ(cpu.reg(0), 0x0BADCA11);

  // The emulator passes over the HVC, which leaves the registers as the handler would find them.
  EXPECT_THAT(operations_of(demo_image()["hyp_call_branch"], {0x8000}), ElementsAre("hvc"));
  // The second argument of run lists addresses to stop at, not arguments, and run returns where it
  // stopped. The registers left by hyp_call_branch therefore reach the handler, which must arrive
  // at 0x8000.
  EXPECT_EQ(cpu.run(trap, {0x8000}), 0x8000);

  // These are the slots other than 0x14. Each must hold a branch to itself, so that execution
  // never leaves it.
  for (const uint32_t slot : {0x00, 0x04, 0x08, 0x0C, 0x10, 0x18, 0x1C}) {
    EXPECT_EQ(cpu.run(vectors + slot, {}), vectors + slot);
  }
}

TEST_F(HypStub, GivesWayToTheKernelStartVectorsUnderTheFirmwaresMmu) {
  constexpr uint32_t kernel = 0x80008000;
  const uint32_t start_vectors = demo_image()["kernel_start_vectors"];
  cpu.claims_hyp_mode = true;
  cpu.cp15["HSCTLR"] = 0x70C5183D;  // with exceptions taken in Thumb state
  // Register 0 is set by hand because run takes no arguments for the routine.
  cpu.set_reg(0, kernel);
  cpu.run(demo_image()["uefi_handover_entry"], {demo_image()["fix_got_and_clear_bss"]});
  // Only bit 30 is cleared, so that exceptions are taken in ARM state; the MMU and caches stay on.
  EXPECT_EQ(cpu.cp15["HSCTLR"], 0x30C5183D);
  EXPECT_EQ(cpu.cp15["HVBAR"], start_vectors);

  cpu.operations.clear();
  // An HVC issued in Hyp mode itself arrives at offset 0x08, not 0x14.
  EXPECT_EQ(cpu.run(start_vectors + 0x08, {kernel}), kernel);
  // From 0x3d to 0x38, bits 0 and 2 go: the MMU and the data cache are off before the kernel is
  // entered, and the isb makes that take effect first.
  EXPECT_THAT(cpu.operations, ElementsAre("HSCTLR=0x30c51838", "isb"));
}

}  // namespace
