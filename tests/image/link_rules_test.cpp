// Plants each kind of mistake in the program and expects the link, or the check after it, to
// object.
#include "tests/support/fixtures.h"

namespace {

TEST(LinkRules, RefuseWhatWouldFailInSilence) {
  const std::pair<std::string, const char*> cases[] = {
      {".data; planted: .word planted", "planted+0x0: an absolute address"},
      {".text; planted: movw r0, #:lower16:planted", "an absolute address"},
      {".text; planted: .word planted(GOT)", "GOT slot that does not belong"},
      {".text; planted: .word arena_next(GOT)", "reaches arena_next through the GOT"},
      {".bss; planted: .space 8; .size planted, 8", "zero-initialised data"},
      {".text; .fpu neon; planted: vmov r0, s0", "floating-point"},
      {".text; .fpu neon; planted: vadd.i32 d0, d0, d0", "floating-point"},
      {".text; .thumb; planted: nop", "Thumb"},
      {".section .init_array, \"aw\"; planted: .word 0", "static constructors"},
      {".section .boot.caches_enable, \"ax\"; planted: .space 0x200", "0x801 bytes above"},
      {".section .boot.entry, \"ax\"; planted: nop", "boot_entry must be the first"},
  };
  const Bytes payload = make_payload({1});
  const ScratchDir directory;
  for (const auto& [source, complaint] : cases) {
    const fs::path object = directory / "planted.o";
    run_command({"arm-none-eabi-as", "-march=armv7-a", "-o", object,
                 directory.put("planted.s", bytes_of(".global planted; " + source + "\n"))});
    const auto link = [&] { BootImage(payload, 0, {object, "--undefined=planted"}); };
    EXPECT_THAT(link, testing::ThrowsMessage<std::runtime_error>(HasSubstr(complaint))) << source;
  }
}

}  // namespace
