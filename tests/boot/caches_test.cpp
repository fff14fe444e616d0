// The cache operations of the linked image, on every CPU of the processor table.
#include "tests/support/emulator.h"

namespace {

constexpr uint32_t caches_deferred = 1;

class Caches : public testing::Test {
 protected:
  Caches() { load_at(0x81000000); }

  void load_at(uint32_t address) {
    load_address = address;
    cpu.write(address, demo_image().bytes());
  }

  // Returns the CP15 operations that the routine issued, and checks the registers it must keep.
  std::string run(const char* routine, uint32_t r4 = 0x80008000, uint32_t start = 0x1010,
                  uint32_t end = 0x1050) {
    std::map<int, uint32_t> kept = {{4, r4}, {5, 55}, {6, 66}, {7, 77}, {8, 88}, {Emulator::sp, 0}};
    if (routine == std::string("caches_enable")) {
      kept.erase(6);
    }
    for (const auto& [number, value] : kept) {
      cpu.set_reg(number, value);
    }
    cpu.operations.clear();
    cpu.call(load_address + demo_image()[routine], {start, end});
    for (const auto& [number, value] : kept) {
      EXPECT_EQ(cpu.reg(number), value) << routine << " changed r" << number;
    }

    std::string text;
    for (const std::string& operation : cpu.operations) {
      text += (text.empty() ? "" : " ") + operation;
    }
    return text;
  }

  // The first and last section of each run of RAM entries. Every other entry must be uncached.
  std::vector<uint32_t> ram_sections(uint32_t kernel, uint32_t ram_bits = 0xC0E) {
    const uint32_t kernel_word = 0x12345678;
    cpu.write(kernel, le32(kernel_word));
    run("caches_enable", kernel);
    EXPECT_EQ(cpu.read_word(kernel), kernel_word);

    std::vector<uint32_t> runs;
    for (uint32_t section = 0; section < 4096; ++section) {
      const uint32_t bits = cpu.read_word(kernel - 0x4000 + 4 * section) - (section << 20);
      if (bits != ram_bits) {
        EXPECT_EQ(bits, 0xC12) << section;
      } else if (!runs.empty() && runs.back() == section - 1) {
        runs.back() = section;
      } else {
        runs.insert(runs.end(), 2, section);
      }
    }
    return runs;
  }

  Emulator cpu;
  uint32_t load_address = 0;
};

std::string flush_by_index() {
  std::string text;
  for (int segment = 7; segment >= 0; --segment) {
    for (int64_t index = 63; index >= 0; --index) {
      text += "flush-index=" + hex(index << 26 | segment << 5) + " ";
    }
  }
  return text;
}

TEST_F(Caches, EachRowIssuesItsSequences) {
  // The control register starts as 0x10000002: TRE and A, which only some rows clear. On protection
  // units TTBR0 and DACR stand for the cacheable and the bufferable bits.
  const std::string map = "drain TLBIALL TTBR0=0x80004000 DACR=0xffffffff ";
  const std::string on = map + "SCTLR=0x1000503f TLBIALL";
  const std::string off = "SCTLR=0x10005032 inv-ID TLBIALL";
  const std::string test_loop = "test-flush test-flush test-flush inv-I drain";
  const std::string by_reads = "inv-I inv-D drain";
  const struct {
    uint32_t midr;
    std::string enable{}, disable{}, clean{}, deferred_clean{};
  } rows[] = {
      {0x41560600},
      {0x410F0000},  // an early row takes it, whatever its architecture
      {0x41007100},
      {0x41807204, on, off},
      {0x410F7400,
       "c6,c7,0=0x3f TTBR0=0x80 DACR=0x80 c5,c0,0=0xc000 inv-unified SCTLR=0x1000000f inv-unified",
       "SCTLR=0x10000002 inv-unified", "inv-unified"},
      {0x41059461,
       "c6,c7,0=0x3f c6,c7,1=0x3f TTBR0=0x80 c2,c0,1=0x80 DACR=0x80 c5,c0,0=0xc000 c5,c0,1=0xc000 "
       "drain inv-I inv-D SCTLR=0x1000102f inv-I inv-D",
       "SCTLR=0x10001022 drain inv-D inv-I", flush_by_index() + "inv-I drain"},
      {0x41069265, on, off, test_loop},
      {0x000F7000},
      {0x4401A11B, on, off, by_reads},
      {0x6901B119, on, off, by_reads},
      {0x56056935, on, off, by_reads},
      {0x56158400, on, off, test_loop},
      {0x56251311, on, off, test_loop},
      {0x660F5261, "inv-ID " + map + "SCTLR=0x1000100f TLBIALL", "SCTLR=0x10001002 inv-ID TLBIALL",
       "flush-D inv-I drain"},
      {0x41129200, on, off, by_reads},
      {0x69052D06, on, off, by_reads},
      {0x4106A262, on, off, test_loop},
      {0x4117B363, "SCTLR=0x10400000 " + map + "SCTLR=0x1040503d TLBIALL",
       "SCTLR=0x10405030 inv-ID TLBIALL", "flush-D inv-I flush-unified drain", "inv-I drain"},
      {0x410FC075,
       "SCTLR=0x10000022 isb drain TLBIALL TTBR0=0x80004000 DACR=0xfffffffd TTBCR=0x7fffffe8 "
       "CP15ISB SCTLR=0x40503d CP15ISB",
       "SCTLR=0x405038 TLBIALL BPIALL drain CP15ISB",
       "DCCIMVAC=0x1000 DCCIMVAC=0x1040 drain inv-I drain CP15ISB", "drain inv-I drain CP15ISB"},
      {0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(hex(row.midr));
    cpu.cp15["MIDR"] = row.midr;
    cpu.cp15["SCTLR"] = 0x10000002;
    cpu.cp15["TTBCR"] = UINT32_MAX;
    EXPECT_EQ(run("caches_enable"), row.enable);
    EXPECT_EQ(run("caches_clean_range"), row.clean);
    EXPECT_EQ(run("caches_clean_range", 0x80008000 | caches_deferred), row.deferred_clean);
    EXPECT_EQ(run("caches_disable"), row.disable);
  }
}

TEST_F(Caches, AnArmV7CoreWithoutAnMmuGetsOnlyItsCaches) {
  cpu.cp15["ID_MMFR0"] = 0x30;
  cpu.cp15["SCTLR"] = 0x20;
  cpu.on_access = [](uint32_t, int, bool is_write) { EXPECT_FALSE(is_write); };
  EXPECT_EQ(run("caches_enable"), "drain CP15ISB SCTLR=0x40503c CP15ISB");
}

TEST_F(Caches, CleansExactlyTheLinesOfARange) {
  const std::string end = "drain inv-I drain CP15ISB";
  const auto clean = [&](uint32_t from, uint32_t to) {
    return run("caches_clean_range", 0, from, to);
  };
  cpu.cp15["SCTLR"] = 0;
  EXPECT_EQ(clean(0x40, 0x40), "SCTLR=0x20 isb " + end);
  EXPECT_EQ(clean(0x44, 0x44), "DCCIMVAC=0x40 " + end);
  EXPECT_EQ(clean(0x7FFFFFC0, 0x80000040), "DCCIMVAC=0x7fffffc0 DCCIMVAC=0x80000000 " + end);
  EXPECT_EQ(clean(0xFFFFFFBF, 0), "DCCIMVAC=0xffffff80 DCCIMVAC=0xffffffc0 " + end);
  cpu.cp15["CTR"] = 3 << 16;
  EXPECT_EQ(clean(0x40, 0x61), "DCCIMVAC=0x40 DCCIMVAC=0x60 " + end);
  cpu.cp15["ID_MMFR1"] = 1 << 16;
  EXPECT_EQ(clean(0x40, 0x61), "flush-D " + end);
}

TEST_F(Caches, UsesTheBarrierInstructionsInHypMode) {
  cpu.claims_hyp_mode = true;
  cpu.cp15["SCTLR"] = 0x25;
  EXPECT_EQ(run("caches_clean_range", 0, 0, 1), "DCCIMVAC=0x0 dsb inv-I dsb isb");
  EXPECT_EQ(run("caches_disable"), "SCTLR=0x20 TLBIALL BPIALL dsb isb");
}

TEST_F(Caches, CleaningByReadsCoversTwiceTheCache) {
  const uint32_t midr = cpu.cp15["MIDR"] = 0x41129200;
  const uint32_t start = (load_address + demo_image()["dcache_clean_by_reads"]) & ~63U;
  const struct {
    uint32_t ctr, span, step;
  } cases[] = {{midr, 0x10000, 32},
               {5 << 18 | 2 << 12, 0x8000, 32},
               {3 << 18 | 1 << 14 | 1 << 12, 0x3000, 16}};
  for (const auto& [ctr, span, step] : cases) {
    std::vector<uint32_t> reads;
    std::vector<uint32_t> expected;
    for (uint32_t offset = 0; offset < span; offset += step) {
      expected.push_back(start + offset);
    }
    cpu.cp15["CTR"] = ctr;
    cpu.read(start, span);
    cpu.on_access = [&](uint32_t address, int, bool) {
      if (address >= start) {
        reads.push_back(address);
      }
    };
    run("caches_clean_range");
    EXPECT_EQ(reads, expected);
  }
}

TEST_F(Caches, TheSectionMapHasRamInTheWindowAndUnderTheCode) {
  EXPECT_THAT(ram_sections(0x80008000), ElementsAre(0x800, 0x8FF));
  EXPECT_THAT(ram_sections(0x80048000), ElementsAre(0x801, 0x900));
  EXPECT_THAT(ram_sections(0x00008000), ElementsAre(0x000, 0x0FF, 0x810, 0x811));

  // The window ends with the address space, and nothing lies after the last section.
  EXPECT_THAT(ram_sections(0xF0008000), ElementsAre(0x810, 0x811, 0xF00, 0xFFF));
  load_at(0xFFF00000);
  EXPECT_THAT(ram_sections(0xF8008000), ElementsAre(0xF80, 0xFFF));

  load_at(0x60000000 - demo_image()["caches_enable"]);  // the entry code is in the section below
  EXPECT_THAT(ram_sections(0x00008000), ElementsAre(0x000, 0x0FF, 0x5FF, 0x601));

  cpu.cp15["MIDR"] = 0x41069265;
  EXPECT_THAT(ram_sections(0x58008000, 0xC1E), ElementsAre(0x580, 0x67F));
}

}  // namespace
