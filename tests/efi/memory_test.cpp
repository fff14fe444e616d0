/*
 * Checks how the stub reads the memory map, claims pages below 4 GiB, places the kernel and gives
 * runtime regions their virtual addresses. The fake's region list feeds these steps: placement
 * searches it for free memory, and the runtime tests follow it through a full boot into the map
 * handed to the kernel. Many of the numbers sit on an edge, where a sum would wrap in 32 bits or a
 * region is one page too small. The tests also check that temporary buffers are given back.
 */
#include "efi/memory/kernel_region.h"
#include "efi/memory/memory_map.h"
#include "efi/memory/pages.h"
#include "efi/memory/runtime_map.h"
#include "efi/options/boot_options.h"
#include "tests/efi/stub_test.h"

namespace {

using testing::Pair;

// The size asked for is the descriptor count plus 8: 18 need 26 * 48 = 1248 bytes and the first
// buffer will do, while 19 need 27 * 48 = 1296 and call for a new one. Only the final buffer may
// remain in the pool.
TEST(MemoryMap, TheBufferEndsUpWithEightSpareSlots) {
  // Descriptors of 48 bytes; the first buffer has 1280.
  for (const auto& [count, expected] : {std::pair{18, 1280}, {19, 27 * 48}, {40, 48 * 48}}) {
    FakeFirmware firmware;
    firmware.regions.resize(count);
    EFI_MEMORY_DESCRIPTOR* map = nullptr;
    uint32_t size = 0, stride = 0, version = 0, key = 0, capacity = 0;
    ASSERT_EQ(read_memory_map({&map, &size, &stride, &version, &key, &capacity}), EFI_SUCCESS);
    EXPECT_THAT((std::vector{size, stride, version, key, capacity}),
                ElementsAre(count * 48, 48, 1, firmware.memory.map_key, expected));
    EXPECT_EQ(firmware.memory.pool.size(), 1);
    EXPECT_EQ(firmware.memory.pool.at(map).size, capacity);
  }
}

TEST(MemoryMap, IsReadAgainWhenItsOwnBufferMadeItGrow) {
  FakeFirmware firmware;
  firmware.regions.resize(40);
  // Freeing the first buffer adds a region. The second buffer has 48 slots, so 41 descriptors
  // would fit but leave only 7 spare, and a third buffer of 49 slots is needed. The second free
  // sets the same count again, so the loop ends.
  firmware.on_call = [&](const std::string& service) {
    if (service == "FreePool") {
      firmware.regions.resize(41);
    }
  };
  EFI_MEMORY_DESCRIPTOR* map = nullptr;
  uint32_t size = 0, stride = 0, capacity = 0;
  ASSERT_EQ(read_memory_map({&map, &size, &stride, nullptr, nullptr, &capacity}), EFI_SUCCESS);
  EXPECT_EQ(capacity, 49 * 48);
  EXPECT_THAT(firmware.memory.freed_pool,
              ElementsAre(testing::SizeIs(1280), testing::SizeIs(2304)));
}

TEST(Pages, AreCountedAndLimitedWithoutWrapping) {
  FakeFirmware firmware;
  uint32_t address = 7;
  // Rounded up to pages this is the full 4 GiB, which would wrap to 0 in 32 bits and look like a
  // request for nothing. The firmware has to receive the request and refuse it.
  EXPECT_EQ(alloc_pages_below(0xFFFFF001, &address, UINT32_MAX), EFI_OUT_OF_RESOURCES);
  // Not one whole page ends at or below this limit, so the firmware is not asked; only two limits
  // are recorded below.
  EXPECT_EQ(alloc_pages_below(1, &address, 0xFFE), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(address, 7);

  // 4097 bytes take two pages. The limit is lowered to the end of the last whole page, 0x500FFFFF,
  // and the fake hands out the highest fit, 0x500FE000.
  EXPECT_EQ(alloc_pages_below(4097, &address, 0x50100FFE), EFI_SUCCESS);
  EXPECT_THAT(firmware.page_limits, ElementsAre(UINT32_MAX, 0x500FFFFF));
  EXPECT_THAT(firmware.memory.pages, ElementsAre(Pair(0x500FE000, 8192)));
  free_page_span(4097, address);

  firmware.memory.pages = {{0, uint64_t{1} << 32}};
  free_page_span(0xFFFFF001, 0);
  EXPECT_THAT(firmware.memory.pages, IsEmpty());
}

TEST(Pages, TheFirstFitIsInMapOrderAndBelow4GiB) {
  FakeFirmware firmware;
  // The first region starts at 4 GiB and the second would run past it, so neither is usable. The
  // claims below ask for 0x2001 bytes, which is three pages.
  firmware.regions = {free_region(0x1'0000'0000, 0x100000), free_region(0xFFFFF000, 0x100000),
                      runtime_region(0x90000000, 256),      free_region(0x80001000, 0x3000),
                      free_region(0x70001000, 0x100000),    free_region(0x60000000, 0x100000)};
  const auto claim = [](uint32_t alignment, uint32_t min_address) {
    uint32_t address = 0;
    const EFI_STATUS status = claim_first_fit_region(0x2001, alignment, &address, min_address);
    return failed(status) ? status : address;
  };
  // The earlier region at 0x80001000 has no 64 KiB boundary inside its three pages, so the next
  // free region in map order is used.
  EXPECT_EQ(claim(0x10000, 0), 0x70010000);
  EXPECT_EQ(claim(16, 0), 0x80001000);
  EXPECT_EQ(claim(16, 0x70050010), 0x70051000);  // the firmware refuses the region before
  // Rounded up to 0x700FF000, three pages would end at 0x70102000, past the region's end at
  // 0x70101000, and the last region lies below the minimum.
  EXPECT_EQ(claim(16, 0x700FE001), EFI_NOT_FOUND);
  EXPECT_THAT(firmware.memory.pool, IsEmpty());
}

TEST(Pages, AnImageMovesToItsPreferredAddressOrTheFirstFit) {
  FakeFirmware firmware;
  firmware.regions = {free_region(0x50001000, 0x30000)};
  const uint32_t original = address_of(firmware.memory.hold(bytes_of("image")));
  // The first pass gets the preferred address. It is still held in the second pass, so the image
  // goes to the first 64 KiB boundary in the free region.
  for (const uint32_t expected : {0x50100000, 0x50010000}) {
    uint32_t address = original;
    EXPECT_EQ(move_image_low(&address, 5, 0x2000, 0x50100000, 0x10000, 0), EFI_SUCCESS);
    EXPECT_EQ(address, expected);
    EXPECT_EQ(bytes_at(pointer_at(address), 5), bytes_of("image"));
  }
  uint32_t address = original;
  // The space asked for must hold the image: 4 bytes for 5 is refused without a message.
  EXPECT_EQ(move_image_low(&address, 5, 4, 0x50200000, 0x10000, 0), EFI_INVALID_PARAMETER);
  // A region offers only its lowest suitable address. 0x50010000 is taken by now, and 0x50020000
  // is not tried.
  EXPECT_EQ(move_image_low(&address, 5, 0x2000, 0x50100000, 0x10000, 0), EFI_NOT_FOUND);
  EXPECT_EQ(firmware.console, error_line("Failed to allocate usable memory for kernel."));
}

TEST(KernelRegion, IsRoundedToTheNearestBaseThatFits) {
  // Bases are multiples of 2 MiB, and the reservation starts 0x3000 above the base. Memory that
  // starts at 0x80003000 can therefore still use the base below it, while 0x80004000 has to go up
  // to 0x80200000. The 0xFDE00000 case has free memory right up to 4 GiB.
  const std::pair<uint32_t, uint32_t> cases[] = {{0x80000000, 0x80000000}, {0x80003000, 0x80000000},
                                                 {0x80004000, 0x80200000}, {0x801FF000, 0x80200000},
                                                 {0xFDE00000, 0xFDE00000}, {0, 0}};
  for (const auto& [free_start, base] : cases) {
    FakeFirmware firmware;
    firmware.regions = {free_region(free_start, 0x2200000)};
    boot_options.log_threshold = 10;
    uint32_t kernel = 0, reserved = 0, size = 0;
    ASSERT_EQ(reserve_kernel_region(&kernel, &reserved, &size), EFI_SUCCESS);
    EXPECT_THAT((std::vector{kernel, reserved, size}),
                ElementsAre(base + 0x8000, base + 0x3000, 0x2000000));
    EXPECT_THAT(firmware.memory.pages, ElementsAre(Pair(reserved, size)));

    const std::string rounding = "EFI stub: Free memory starts at " + hex(free_start) +
                                 ", setting kernel_base to " + hex(base) + "\n";
    // The rounding notice appears only when the base moved up; the debug line needs the threshold
    // of 10.
    EXPECT_EQ(firmware.console, (base > free_start ? rounding : "") +
                                    "EFI stub: DEBUG: image addr == " + hex(kernel) +
                                    ", reserve_addr == " + hex(reserved) + "\n");
  }
}

// Holds five runtime regions and a free one that must be skipped. boot() finds the map through the
// device tree handed to the kernel, so the tests see the addresses the kernel would read, not an
// internal copy.
class RuntimeMap : public testing::Test {
 protected:
  RuntimeMap() {
    firmware.regions = {runtime_region(0x80001000, 3),   free_region(0x40000000, 0x4000000),
                        runtime_region(0x80200000, 512), runtime_region(0x9FF08000, 2),
                        runtime_region(0xA0000000, 511), runtime_region(0x1'0000'1000, 600)};
  }

  static std::vector<uint64_t> virtual_starts(const auto& map) {
    std::vector<uint64_t> starts;
    for (const EFI_MEMORY_DESCRIPTOR& region : map) {
      if (is_runtime(region)) {
        starts.push_back(region.VirtualStart);
      }
    }
    return starts;
  }

  // Boots, and gives the virtual addresses in the map that the kernel gets.
  std::vector<uint64_t> boot() {
    EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
    const Bytes start = property(firmware, "/chosen", "vorix,uefi-mmap-start");
    return virtual_starts(
        MemoryMap(pointer_at(load_be<uint64_t>(start.data())), firmware.regions.size() * 48, 48));
  }

  const std::vector<uint64_t> physical = {0x80001000, 0x80200000, 0x9FF08000, 0xA0000000,
                                          0x1'0000'1000};
  FakeFirmware firmware;
};

TEST_F(RuntimeMap, PacksRegionsKeepingTheirAlignment) {
  firmware.add_table(properties_table, le_words({1, 16, 0xFE, 0}));
  firmware.add_table(rt_properties_table, le_words({0, 0x80}));
  firmware.random_byte = 0x80;
  // Each region starts on a 64 KiB boundary and keeps its offset within it, so 0x9FF08000 ends in
  // 0x8000 again. The second region is 2 MiB long and 2 MiB aligned, so it gets a 2 MiB boundary.
  // The fourth is one page short of that and follows at the next 64 KiB step, 0x20410000.
  const std::vector<uint64_t> expected = {0x20001000, 0x20200000, 0x20408000, 0x20410000,
                                          0x20611000};
  EXPECT_EQ(boot(), expected);
  EXPECT_EQ(virtual_starts(firmware.virtual_map), expected);
}

TEST_F(RuntimeMap, IsTheIdentityForFirmwareThatSplitsItsImages) {
  // The third word carries the attribute whose bit 0 says that images are split. The previous test
  // sets the other bits of that byte, 0xFE, and still gets packed addresses.
  firmware.add_table(properties_table, le_words({1, 16, 1, 0}));
  firmware.random_byte = 0x80;
  boot_options.opt_nokaslr = false;
  EXPECT_EQ(boot(), physical);
  EXPECT_EQ(virtual_starts(firmware.virtual_map), physical);
  EXPECT_THAT(firmware.calls, Not(Contains("GetRNG(default)")));
}

TEST_F(RuntimeMap, IsNotInstalledIfTheFirmwareLacksTheService) {
  // 0x3F7F lacks just bit 0x80, which stands for SetVirtualAddressMap; the packing test shows that
  // this bit alone is enough.
  firmware.add_table(rt_properties_table, le_words({0, 0x3F7F}));
  EXPECT_EQ(boot(), physical);
  EXPECT_THAT(firmware.calls, Not(Contains("SetVirtualAddressMap")));
}

TEST_F(RuntimeMap, IsZeroedIfTheFirmwareRefusesIt) {
  firmware.answers["SetVirtualAddressMap"] = {EFI_UNSUPPORTED};
  EXPECT_EQ(boot(), std::vector<uint64_t>(5, 0));
}

TEST_F(RuntimeMap, StartsAtARandomBaseIfBuiltSo) {
  firmware.random_byte = 0xFF;
  boot_options.opt_nokaslr = false;
  EXPECT_EQ(boot().front(), 0x9F001000);
  // This base is not on a 64 KiB boundary. It is rounded up to 0x9F000000, and the first region
  // then adds its offset of 0x1000.
  EXPECT_EQ(runtime_va_base, 0x9EFFFFFF);
}

TEST_F(RuntimeMap, IsNeverCopiedPastItsBuffer) {
  uint32_t count = 0;
  const MemoryMap map(firmware.regions.data(), 6 * 40, 40);
  // Five runtime descriptors of 40 bytes fill 200 bytes exactly, so one byte less must make the
  // call fail.
  Bytes room(200);
  EXPECT_TRUE(assign_runtime_virtual_addresses(map, room, &count));
  EXPECT_EQ(count, 5);
  room = Bytes(199);
  EXPECT_FALSE(assign_runtime_virtual_addresses(map, room, &count));
}

}  // namespace
