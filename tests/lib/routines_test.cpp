// The ARM build of lib/, run under Unicorn and compared with the host's C library and arithmetic.
#include <cstring>

#include "tests/support/emulator.h"

namespace {

int sign(int64_t value) { return value < 0 ? -1 : static_cast<int>(value > 0); }

class Routines : public testing::Test {
 protected:
  static constexpr uint32_t code = 0x10000;
  static constexpr uint32_t left = 0x20001;
  static constexpr uint32_t right = 0x20102;

  Routines() {
    cpu.write(code, read_file(target_build_dir() / "lib_routines.bin"));
    cpu.set_reg(Emulator::sp, 0x30000);
  }

  uint32_t call(const char* routine, const std::vector<uint32_t>& arguments) {
    return cpu.call(code + elf.address_of(routine), arguments);
  }

  int compare(const char* routine, uint32_t limit = 0) {
    return sign(static_cast<int32_t>(call(routine, {left, right, limit})));
  }

  void put(uint32_t address, const std::string& text) {
    cpu.write(address, bytes_of(text) + Bytes{0});
  }

  // Where the host's result would lie in the emulator's copy of `text`.
  static uint32_t placed(const void* found, const std::string& text) {
    return found == nullptr ? 0 : left + (static_cast<const char*>(found) - text.data());
  }

  const std::vector<std::string> texts = {"", "a", "ab", "abc", "abab", "aabac", "ab\xE9", "ba"};
  const ElfFile elf{target_build_dir() / "lib_routines.elf"};
  Emulator cpu;
};

TEST_F(Routines, CopyAndFill) {
  const Bytes before = random_bytes(40);
  for (const uint32_t size : {0, 1, 13}) {
    for (const uint32_t to : {3, 9, 10, 11, 25}) {
      Bytes expected = before;
      const auto check = [&](const char* routine, uint32_t argument) {
        cpu.write(left, before);
        EXPECT_EQ(call(routine, {left + to, argument, size}), left + to);
        EXPECT_EQ(cpu.read(left, 40), std::exchange(expected, before)) << routine << " to " << to;
      };
      memmove(&expected[to], &expected[10], size);
      check("memmove", left + 10);
      memset(&expected[to], 0xC7, size);
      check("memset", 0x1C7);
      put(right, "thirteen byte");
      memcpy(&expected[to], "thirteen byte", size);
      check("memcpy", right);
    }
  }
}

TEST_F(Routines, MeasureAndSearch) {
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    put(left, text);
    EXPECT_EQ(call("strlen", {left}), text.size());
    EXPECT_EQ(call("strnlen", {left, 2}), strnlen(text.c_str(), 2));
    for (const int wanted : {0, int{'a'}, int{'c'}, 0xE9, -23, 0x100 + 'b'}) {
      const auto argument = static_cast<uint32_t>(wanted);
      const auto size = static_cast<uint32_t>(text.size());
      EXPECT_EQ(call("strchr", {left, argument}), placed(strchr(text.c_str(), wanted), text));
      EXPECT_EQ(call("strrchr", {left, argument}), placed(strrchr(text.c_str(), wanted), text));
      EXPECT_EQ(call("memchr", {left, argument, size}),
                placed(memchr(text.data(), wanted, size), text));
    }
  }
}

TEST_F(Routines, Compare) {
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      SCOPED_TRACE(testing::Message() << a << " with " << b);
      put(left, a);
      put(right, b);
      const uint32_t common = std::min(a.size(), b.size()) + 1;
      EXPECT_EQ(compare("strcmp"), sign(strcmp(a.c_str(), b.c_str())));
      EXPECT_EQ(compare("strncmp", 2), sign(strncmp(a.c_str(), b.c_str(), 2)));
      EXPECT_EQ(compare("memcmp", common), sign(memcmp(a.c_str(), b.c_str(), common)));
      EXPECT_EQ(call("strstr", {left, right}), placed(strstr(a.c_str(), b.c_str()), a));
    }
  }
}

TEST_F(Routines, Divide) {
  const uint32_t values[] = {0,       1,          2,          7,          48,
                             1000003, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF9, 0xFFFFFFFF};
  for (const uint32_t a : values) {
    for (const uint32_t b : std::span(values).subspan(1)) {
      SCOPED_TRACE(hex(a) + " by " + hex(b));
      EXPECT_EQ(call("__aeabi_uidiv", {a, b}), a / b);
      EXPECT_EQ(call("__aeabi_uidivmod", {a, b}), a / b);
      EXPECT_EQ(cpu.reg(1), a % b);

      const int64_t signed_a = static_cast<int32_t>(a);
      const int64_t signed_b = static_cast<int32_t>(b);
      EXPECT_EQ(call("__aeabi_idiv", {a, b}), static_cast<uint32_t>(signed_a / signed_b));
      EXPECT_EQ(call("__aeabi_idivmod", {a, b}), static_cast<uint32_t>(signed_a / signed_b));
      EXPECT_EQ(cpu.reg(1), static_cast<uint32_t>(signed_a % signed_b));
    }
  }
}

TEST_F(Routines, AZeroDivisorIsReported) {
  for (const char* name :
       {"__aeabi_uidiv", "__aeabi_uidivmod", "__aeabi_idiv", "__aeabi_idivmod"}) {
    cpu.set_reg(0, 5);
    cpu.set_reg(1, 0);
    EXPECT_EQ(cpu.run(code + elf.address_of(name), {}),
              code + elf.address_of("report_division_by_zero"));
  }
}

}  // namespace
