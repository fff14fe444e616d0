// Whole boots of the linked image under the cache model.
#include <libfdt.h>

#include <iostream>

#include "tests/support/cache_model.h"

namespace {

constexpr uint32_t kernel_size = 0x3000;
constexpr uint32_t tree_address = 0x20000000;
constexpr uint32_t machine_type = 0x8E0;

const Bytes& kernel() {
  static const Bytes bytes = code_like_bytes(kernel_size);
  return bytes;
}

const BootImage& image() {
  static const BootImage linked(make_payload(kernel()));
  return linked;
}

class BootPath : public testing::Test {
 protected:
  BootPath() {
    cpu.on_operation = [this](const std::string& name, uint32_t value) {
      cache.operation(name, value);
    };
    cpu.on_fetch = [this](uint32_t address) {
      cache.fetch(address);
      if (address == final_load + emit_text) {
        texts += cpu.read_text(cpu.reg(0));
      }
    };
    cpu.on_access = [this](uint32_t address, int size, bool is_write) {
      cache.access(address, size, is_write);
      if (is_write) {
        watch_write(address);
      } else if (!holds(readable, address) && !holds(writable, address)) {
        cache.faults.try_emplace("stray read", hex(address));
      }
    };
  }

  // Where the image runs, at first or after a move: it may read itself, and write its GOT, its
  // variables, its stack and the decoder's share of the arena.
  void expect_running_at(uint32_t address) {
    const uint32_t table = image()["global_offset_table"];
    readable.push_back({address, image()["load_end"]});
    writable.push_back({address + table, image()["global_offset_table_end"] - table});
    writable.push_back({address + image()["load_end"], 1040 + 0x1000 + 29'720});
    final_load = address;
  }

  void allow_kernel_at(uint32_t address) {
    writable.push_back({address - 0x4000, 0x4000 + kernel_size});
  }

  void enter_from_loader(uint32_t load, const Bytes& tree) {
    cpu.write(load, image().bytes());
    cpu.write(tree_address, tree);
    cpu.set_reg(1, machine_type);
    cpu.set_reg(2, tree_address);
    cpu.set_reg(Emulator::pc, load);
    readable = {{tree_address, static_cast<uint32_t>(tree.size())}};
    expect_running_at(load);
  }

  // Runs on until the image at final_load reaches the symbol.
  void run_to(const char* symbol) {
    stack_top = final_load + image()["stack_top"];
    const uint32_t address = final_load + image()[symbol];
    ASSERT_EQ(cpu.run(cpu.reg(Emulator::pc), {address}), address) << texts;
  }

  void expect_clean_start(uint32_t kernel_address, uint32_t machine) {
    run_to("jump_to_kernel");
    ASSERT_EQ(cpu.run(cpu.reg(Emulator::pc), {kernel_address}), kernel_address);
    EXPECT_THAT(cache.faults, IsEmpty());
    EXPECT_THAT((std::vector{cpu.reg(0), cpu.reg(1), cpu.reg(2)}),
                ElementsAre(0, machine, tree_address));
    EXPECT_EQ(cpu.cp15["SCTLR"] & 0x5, 0);
    EXPECT_TRUE(cpu.read(kernel_address, kernel_size) == kernel());
    EXPECT_TRUE(cache.is_in_memory(kernel_address, kernel_size));
    EXPECT_EQ(texts, "Uncompressing Vorix... done, booting the kernel.\n");
    EXPECT_THAT(stack_depth, testing::AllOf(testing::Gt(0), testing::Le(2048)));
    std::cout << "stack in use: " << stack_depth << " bytes\n";
  }

  struct Range {
    uint32_t start, size;
  };

  Emulator cpu;
  CacheModel cache{cpu};
  std::vector<Range> readable, writable;
  uint32_t final_load = 0;
  bool moving = false;  // sp is still the old image's
  std::string texts;

 private:
  static bool holds(const std::vector<Range>& ranges, uint32_t address) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const Range& range) { return address - range.start < range.size; });
  }

  void watch_write(uint32_t address) {
    if (!holds(writable, address)) {
      cache.faults.try_emplace("stray write", hex(address));
    }
    // A push writes up to sixteen words below sp before it lowers it.
    const uint32_t sp = cpu.reg(Emulator::sp);
    if (!moving && sp != stack_top && address < stack_top && address >= sp - 64) {
      stack_depth = std::max(stack_depth, stack_top - std::min(address, sp));
    }
  }

  const uint32_t emit_text = image()["emit_text"];
  uint32_t stack_top = 0;
  uint32_t stack_depth = 0;
};

enum CacheStart : uint8_t { early, deferred };
enum Movement : uint8_t { stays, moves };

// The image is loaded so that `landmark` lies `distance` bytes above the kernel's start.
struct Placement {
  const char* name;
  uint32_t ram_base;
  const char* landmark;
  int64_t distance;
  CacheStart caches;
  Movement movement;
};

class BootPathPlaced : public BootPath, public testing::WithParamInterface<Placement> {};

TEST_P(BootPathPlaced, StartsTheKernel) {
  const Placement& placement = GetParam();
  const uint32_t kernel_address = placement.ram_base + 0x8000;
  const uint32_t load = kernel_address + placement.distance - image()[placement.landmark];
  enter_from_loader(load, tree_with_memory(placement.ram_base, 0x400000));
  allow_kernel_at(kernel_address);

  const auto caches_are_on = [this] { return (cpu.cp15["SCTLR"] & 0x5) == 0x5; };
  run_to("restart_point");
  EXPECT_EQ(caches_are_on(), placement.caches == early);

  if (placement.movement == moves) {
    const uint32_t source = (load + image()["restart_point"]) & ~0x1FU;
    const uint32_t destination = (kernel_address + kernel_size + 0x900) & ~0xFFU;
    writable.push_back({destination, (load + image()["load_end"] - source + 31) & ~0x1FU});
    expect_running_at(load + destination - source);
    moving = true;
    run_to("fix_got_and_clear_bss");
    moving = false;
  }

  run_to("run_unpacker");
  EXPECT_TRUE(caches_are_on());
  EXPECT_EQ(cpu.read(final_load + image()["load_end"], 1040), Bytes(1040, 0));
  for (uint32_t slot = image()["global_offset_table"]; slot < image()["global_offset_table_end"];
       slot += 4) {
    EXPECT_EQ(le32(cpu.read_word(final_load + slot) - final_load), slice(image().bytes(), slot, 4));
  }

  expect_clean_start(kernel_address, machine_type);
  EXPECT_TRUE(cache.is_in_memory(0, UINT32_MAX)) << "a late write-back could hit the zero fill";
}

constexpr Placement placements[] = {
    {"FarAbove", 0x80000000, "load_start", 0x1000004, early, stays},
    {"AtAddressZero", 0x00200000, "load_start", -0x208000, early, stays},
    {"KernelEndsAtTheJointPath", 0x80000000, "fix_got_and_clear_bss", kernel_size, early, stays},
    {"KernelEndsInTheJointPath", 0x80000000, "fix_got_and_clear_bss", kernel_size - 4, early,
     moves},
    {"KernelStartsAtTheCacheTest", 0x80000000, "cache_test", 0, early, moves},
    {"KernelStartsAboveTheCacheTest", 0x80000000, "cache_test", -4, deferred, moves},
    {"PageTableInTheArena", 0x80200000, "stack_top", -0x14000 + 4, deferred, moves},
    {"PageTableAboveTheArena", 0x80200000, "stack_top", -0x14000, deferred, stays},
    {"BelowTheEarlyLimit", 0x80200000, "bss_end", -0x103FF8 + 4, deferred, stays},
    {"AtTheEarlyLimit", 0x80200000, "bss_end", -0x103FF8, early, stays},
    {"RamAtTheTop", 0xF0000000, "load_start", 0, early, moves},
    {"OutsideTheWindowAcrossSections", 0x40000000, "caches_enable", 0x20000000 - 0x8000, early,
     stays},
};
INSTANTIATE_TEST_SUITE_P(, BootPathPlaced, testing::ValuesIn(placements), CaseName());

TEST_F(BootPath, ATreeWithADamagedHeaderLeavesTheKernelAtTheGuess) {
  // Laid out as QEMU's, with room to grow and the root at 0x40, from where one bit leads past it.
  Bytes good = compile_tree(R"(#address-cells = <2>; #size-cells = <2>;
      memory { device_type = "memory"; reg = <0 0x80000000 0 0x10000000>; };)");
  good.insert(good.begin() + fdt_off_dt_struct(good.data()), 8, 0);
  good.resize(0x1000);
  fdt_set_totalsize(good.data(), good.size());
  fdt_set_off_dt_struct(good.data(), fdt_off_dt_struct(good.data()) + 8);
  fdt_set_off_dt_strings(good.data(), fdt_off_dt_strings(good.data()) + 8);

  std::vector<Bytes> trees(8 * sizeof(fdt_header), good);
  for (size_t bit = 0; bit < trees.size(); ++bit) {
    trees[bit][bit / 8] ^= 1 << bit % 8;
  }
  Bytes& junk = trees.emplace_back(good);
  fdt_set_version(junk.data(), 0);
  fdt_set_totalsize(junk.data(), 0xF0000000);
  fdt_set_off_dt_struct(junk.data(), 0x70000000);

  for (const Bytes& tree : trees) {
    SCOPED_TRACE(testing::PrintToString(slice(tree, 0, sizeof(fdt_header))));
    enter_from_loader(0x81000000, tree);
    run_to("cache_test");
    EXPECT_EQ(cpu.reg(4), 0x80008000);
    ASSERT_THAT(cache.faults, IsEmpty());
  }
}

TEST_F(BootPath, ReadsAllFourBytesOfTheSizeWord) {
  cpu.write(0, image().bytes());
  cpu.write(image()["payload_size_word"], le32(0x01F2A3B4));
  EXPECT_EQ(cpu.call(image()["read_payload_size"]), 0x01F2A3B4);
}

TEST_F(BootPath, FromFirmwareWithTheMmuOnEverythingHandedOverIsInMemory) {
  constexpr uint32_t load = 0x90000000;
  constexpr uint32_t kernel_address = 0x80008000;
  constexpr uint32_t tree_size = 1000;
  cpu.write(load, image().bytes());
  cpu.cp15["SCTLR"] |= 0x1005;
  cache.make_dirty(load, image().bytes().size());
  cache.make_dirty(tree_address, tree_size);
  writable.push_back({kernel_address, kernel_size});
  expect_running_at(load);

  cpu.call(load + image()["bind_stack_guard"]);
  cpu.set_reg(0, kernel_address);
  cpu.set_reg(1, tree_address);
  cpu.set_reg(2, tree_size);
  cpu.set_reg(Emulator::pc, load + image()["uefi_handover_entry"]);
  expect_clean_start(kernel_address, 0xFFFFFFFF);
  EXPECT_TRUE(cache.is_in_memory(tree_address, tree_size));
}

TEST_F(BootPath, ABadPayloadHaltsWithItsMessageAndWritesNoMore) {
  constexpr uint32_t load = 0x81000000;
  const uint32_t payload = load + image()["payload_start"];
  const struct {
    uint32_t address;
    Bytes damage;
    std::string message;
  } cases[] = {
      {payload + 500, le32(0), "XZ-compressed data is corrupt"},
      {payload, {0}, "Input is not in the XZ format (wrong magic bytes)"},
      {load + image()["payload_size_word"], le32(kernel_size - 1), "XZ-compressed data is corrupt"},
  };
  allow_kernel_at(0x80008000);
  expect_running_at(load);
  for (const auto& [address, damage, message] : cases) {
    cpu.write(load, image().bytes());
    cpu.write(address, damage);
    cpu.set_reg(2, 0);
    texts.clear();
    const uint32_t end = cpu.run(load, {0x80008000});
    EXPECT_THAT(image().elf().describe(end - load), HasSubstr("halt_with_message"));
    EXPECT_EQ(cpu.read_text(cpu.reg(0)), message);
    EXPECT_EQ(texts, "Uncompressing Vorix...\n\n" + message + "\n\n -- System halted");
  }
  EXPECT_THAT(cache.faults, IsEmpty());
}

TEST_F(BootPath, TheFailureHooksHaltWithTheirMessages) {
  cpu.write(0, image().bytes());
  expect_running_at(0);
  const std::pair<const char*, std::string> cases[] = {
      {"__aeabi_uidiv", "Attempting division by 0!"},
      {"__stack_chk_fail", "stack-protector: Kernel stack is corrupted\n"},
      {"report_buffer_overflow", "detected buffer overflow"},
  };
  for (const auto& [routine, message] : cases) {
    cpu.set_reg(Emulator::sp, image()["stack_top"]);
    cpu.set_reg(1, 0);
    texts.clear();
    cpu.run(image()[routine], {});
    EXPECT_EQ(texts, "\n\n" + message + "\n\n -- System halted");
  }
}

}  // namespace
