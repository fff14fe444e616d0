/*
 * Boots the EFI stub against a fake firmware and checks what the kernel is handed: files named on
 * the command line, the initrd, the device tree and the final memory map. The Files fixture calls
 * the loader alone, while the other tests run the whole boot and then read the properties of the
 * resulting tree. FakeFirmware records calls, console text and live allocations, so failures are
 * also checked for what they leave behind. Its answers, regions and files have to be set before
 * the boot starts.
 */
#include "efi/devicetree/files.h"
#include "efi/memory/pages.h"
#include "efi/uefi/configuration_tables.h"
#include "tests/efi/stub_test.h"

namespace {

using namespace std::string_literals;

// A failure while leaving boot services is reported twice, first with its cause and then by the
// caller.
std::string failed_exit(const std::string& line) {
  return error_line(line) + error_line("Failed to update FDT and exit boot services");
}

class Files : public testing::Test {
 protected:
  EFI_STATUS load(const std::u16string& options, uint32_t soft_limit = UINT32_MAX) {
    // The span of the previous load goes first, so that the page count below covers this load
    // alone. The first call passes a size of 0.
    free_page_span(size, address);
    address = size = 0;
    firmware.console.clear();
    firmware.set_load_options(options);
    const EFI_STATUS status = load_files_named_by_option(firmware.image, u"dtb=", soft_limit,
                                                         UINT32_MAX, &address, &size);
    EXPECT_EQ(firmware.open_objects, 0);
    // All files share a single span of pages. After a failure, or with nothing to load, there is
    // none.
    EXPECT_EQ(firmware.memory.pages.size(), size != 0 ? 1 : 0);
    return status;
  }

  FakeFirmware firmware;
  uint32_t address = 0;
  uint32_t size = 0;
};

TEST_F(Files, AreFoundByTheirPrefixAndJoined) {
  // 255 characters is the longest name that is taken; whatever follows is searched for the next
  // option.
  const std::u16string long_name(255, 'n');
  const Bytes a = random_bytes(100, 1), b = random_bytes(9000, 2), c = random_bytes(7, 3);
  firmware.files = {{u"a", {a}}, {u"dir\\b", {b}}, {u"a\t", {c}}, {long_name, {c}}, {u"empty", {}}};
  // The prefix is also found inside a word, as in xdtb=. Leading separators are dropped and
  // slashes turned into backslashes. A space, a newline or a zero ends a name but a tab does not,
  // so the last name in the long case is the file with a tab, which holds c.
  const std::pair<std::u16string, Bytes> cases[] = {
      {u"", {}},
      {u"quiet dtb=", {}},
      {u"dtb=empty", {}},
      {u"x dtb=a y", a},
      {u"xdtb=/\\dir/b", b},
      {u"dtb=a\ndtb=a\0dtb=dir\\b dtb=empty dtb=a\t"s, a + a + b + c},
      {u"dtb=" + long_name + u"dtb=a", c + a},
  };
  for (const auto& [options, expected] : cases) {
    EXPECT_EQ(load(options), EFI_SUCCESS) << firmware.console;
    EXPECT_EQ(bytes_at(pointer_at(address), size), expected);
  }
}

TEST_F(Files, UseTheHardLimitOnlyWhenTheSoftOneHasNoRoom) {
  firmware.files[u"a"] = {Bytes(100)};
  EXPECT_EQ(load(u"dtb=a dtb=a", 0x501FFFFF), EFI_SUCCESS);
  EXPECT_EQ(load(u"dtb=a", 0x3FFFFFFF), EFI_SUCCESS);
  // The first load asks only once, since its second file fits in the page already allocated. The
  // second load finds nothing below its soft limit and asks again with the hard one.
  EXPECT_THAT(firmware.page_limits, ElementsAre(0x501FFFFF, 0x3FFFFFFF, UINT32_MAX));
  firmware.answers["AllocatePages"] = {EFI_NOT_FOUND};
  EXPECT_EQ(load(u"dtb=a", 0x501FFFFF), EFI_NOT_FOUND);
}

TEST_F(Files, AFailureReleasesThoseBefore) {
  // The second value is the size the file claims. 0xFFFFF001 wraps when rounded up to whole pages,
  // and 0xFFFFFFFF added to the 100 bytes of a gives 99. The low 32 bits of 0x1'0000'000A are the
  // true length of 10, so a size cut to 32 bits would load without complaint.
  firmware.files = {{u"a", {Bytes(100)}},
                    {u"short", {Bytes(10), 5000}},
                    {u"huge", {Bytes(10), 0xFFFFF001}},
                    {u"wraps", {Bytes(10), 0xFFFFFFFF}},
                    {u"over", {Bytes(10), 0x1'0000'000A}}};
  const std::string no_memory = "Failed to allocate memory for files";
  const std::tuple<std::u16string, EFI_STATUS, std::string> cases[] = {
      {u"dtb=a dtb=/no/such", EFI_NOT_FOUND, "Failed to open file: no\\such"},
      {u"dtb= a", EFI_NOT_FOUND, "Failed to open file: "},
      {u"dtb=a dtb=short", EFI_LOAD_ERROR, "Failed to read file"},
      {u"dtb=huge", EFI_OUT_OF_RESOURCES, no_memory},
      {u"dtb=a dtb=wraps", EFI_OUT_OF_RESOURCES, no_memory},
      {u"dtb=over", EFI_OUT_OF_RESOURCES, no_memory},
  };
  // On each failure load also checks that no page and no open file is left.
  for (const auto& [options, status, line] : cases) {
    EXPECT_EQ(load(options), status);
    EXPECT_EQ(firmware.console, error_line(line));
  }
}

// Firmware gives a folder the size of its entries, or none.
TEST_F(Files, AFolderIsRefusedBeforeAnythingIsAllocatedOrRead) {
  for (const size_t folder_size : {0, 4096}) {
    // The name ends in a backslash because the slash in the option is converted too.
    firmware.files[u"trees\\"] = {.contents = Bytes(folder_size), .is_folder = true};
    EXPECT_EQ(load(u"dtb=trees/"), EFI_LOAD_ERROR);
    EXPECT_EQ(firmware.console, error_line("Failed to read file"));
  }
  EXPECT_THAT(firmware.calls, testing::Each(Not(testing::AnyOf("AllocatePages", "Read"))));
}

TEST(Initrd, LiesWithinReachOfTheKernel) {
  // The limit is the last byte of the 512 MiB that start at the kernel's base rounded down to 4
  // MiB. 0x80200000 counts from 0x80000000, and 0xE0000000 reaches exactly the end of the 32-bit
  // address space.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x80200000, 0x9FFFFFFF}, {0xDFC00000, 0xFFBFFFFF}, {0xE0000000, 0xFFFFFFFF}};
  for (const auto& [kernel_base, limit] : cases) {
    FakeFirmware firmware;
    firmware.regions[0].PhysicalStart = kernel_base;
    firmware.initrd = {random_bytes(5000)};
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.page_limits.front(), limit);

    // 5000 bytes take two pages of 4 KiB, which the fake firmware hands out from the top of its
    // memory.
    const uint32_t start = FakeMemory::backed_end - 8192;
    EXPECT_EQ(property(firmware, "/chosen", "vorix,initrd-start"), be64(start));
    // The end is that of the data, not of its last page.
    EXPECT_EQ(property(firmware, "/chosen", "vorix,initrd-end"), be64(start + 5000));
    EXPECT_EQ(bytes_at(pointer_at(start), 5000), firmware.initrd->contents);
  }
}

TEST(Initrd, TheBootGoesOnWithoutOne) {
  // An initrd that is simply absent or declined is passed over in silence; one that is offered but
  // cannot be loaded is reported. In the overlong case 99 bytes are claimed for 100. The last case
  // has no contents, so the query with an empty buffer succeeds instead of naming the size needed.
  const struct {
    const char* name;
    void (*prepare)(FakeFirmware&);
    bool reported;
  } cases[] = {
      {"none offered", [](FakeFirmware& f) { f.initrd.reset(); }, false},
      {"no protocol",
       [](FakeFirmware& f) {
         f.answers["HandleProtocol"] = {EFI_SUCCESS, EFI_NOT_FOUND};
       },
       false},
      {"not wanted", [](FakeFirmware& f) { f.set_load_options(u"noinitrd"); }, false},
      {"no pages",
       [](FakeFirmware& f) {
         f.answers["AllocatePages"] = {EFI_SUCCESS, EFI_NOT_FOUND};
       },
       true},
      {"huge", [](FakeFirmware& f) { f.initrd->claimed_size = 0xFFFFF001; }, true},
      {"overlong", [](FakeFirmware& f) { f.initrd->claimed_size = 99; }, true},
      {"size query succeeds", [](FakeFirmware& f) { f.initrd->contents.clear(); }, true},
  };
  for (const auto& [name, prepare, reported] : cases) {
    SCOPED_TRACE(name);
    FakeFirmware firmware;
    firmware.initrd = {Bytes(100)};
    prepare(firmware);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_THAT(property(firmware, "/chosen", "vorix,initrd-start"), IsEmpty());
    EXPECT_EQ(firmware.console.find(error_line("Failed to load initrd!")) != std::string::npos,
              reported);
  }
}

TEST(HandOverTree, KeepsTheSourceButForItsReservations) {
  // The source already carries boot properties, among them an initrd start, which has to survive
  // since the firmware offers none here.
  const Bytes source =
      compile_tree(R"(model = "m"; chosen { bootargs = "old"; vorix,initrd-start = <1>;
                                       vorix,uefi-mmap-start = <2>; };)",
                   "/memreserve/ 1 2; /memreserve/ 3 4;");
  for (const std::u16string options : {u"", u"new line"}) {
    FakeFirmware firmware;
    const void* original = firmware.add_table(EFI_DTB_TABLE_GUID, source);
    firmware.set_load_options(options);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);

    const void* tree = pointer_at(firmware.hand_over.tree);
    EXPECT_EQ(fdt_check_full(tree, firmware.hand_over.tree_size), 0);
    // The tree handed over must be trimmed to its contents, not left at the size of the buffer it
    // was edited in.
    EXPECT_LT(firmware.hand_over.tree_size, 1000);
    EXPECT_EQ(fdt_num_mem_rsv(tree), 0);
    EXPECT_EQ(property(firmware, "/", "model"), terminated("m"));
    // An empty command line leaves the tree's own bootargs in place.
    EXPECT_EQ(property(firmware, "/chosen", "bootargs"),
              terminated(options.empty() ? "old" : "new line"));
    EXPECT_EQ(property(firmware, "/chosen", "vorix,initrd-start"), be32(1));
    EXPECT_EQ(property(firmware, "/chosen", "vorix,uefi-system-table"),
              be64(address_of(firmware.system_table)));
    // All edits go to a copy; the firmware's table must stay as it was.
    EXPECT_EQ(bytes_at(original, source.size()), source);
  }
}

TEST(HandOverTree, StartsEmptyWhenTheFirmwaresIsInvalid) {
  FakeFirmware firmware;
  firmware.add_table(EFI_DTB_TABLE_GUID, Bytes(64, 1));
  ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
  EXPECT_THAT(firmware.console,
              HasSubstr(error_line("Invalid header detected on UEFI supplied FDT, ignoring ...") +
                        "EFI stub: Generating empty DTB\n"));
  // An empty tree has no cell counts yet. Two each are needed for the 64-bit values written to it.
  EXPECT_EQ(property(firmware, "/", "#address-cells"), be32(2));
  EXPECT_EQ(property(firmware, "/", "#size-cells"), be32(2));
  // The firmware's descriptors are 48 bytes apart, more than the 40 of EFI_MEMORY_DESCRIPTOR, so
  // the map must be walked with the reported size.
  EXPECT_EQ(property(firmware, "/chosen", "vorix,uefi-mmap-desc-size"), be32(48));
}

TEST(HandOverTree, ABadFileFailsTheBoot) {
  const Bytes good = compile_tree(R"(model = "m";)");
  Bytes endless_reservations = good;
  // At most 7 bytes follow this offset, too few for the 16-byte entry of zeros that ends the list.
  fdt_set_off_mem_rsvmap(endless_reservations.data(), good.size() & ~7U);
  const std::pair<Bytes, std::string> cases[] = {
      {bytes_of("no"), error_line("Device Tree header not valid!")},
      {slice(good, 0, good.size() - 1), error_line("Truncated device tree! foo!")},
      {endless_reservations, ""},
      {with_property_length(good, "/", -12), ""},  // leads libfdt back to the property itself
  };
  // Unlike the firmware's own tree, which is replaced when invalid, a file the user asked for
  // stops the boot.
  for (const auto& [file, line] : cases) {
    FakeFirmware firmware;
    firmware.files[u"f"] = {file};
    firmware.set_load_options(u"dtb=f");
    EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
    EXPECT_THAT(firmware.console,
                testing::EndsWith("Exiting boot services...\n" + line +
                                  failed_exit("Unable to construct new device tree.")));
    EXPECT_THAT(firmware.memory.pages, IsEmpty());
  }
}

// ASan watches the library's copies.
TEST(HandOverTree, NoFlippedBitLeadsOutsideTheBuffers) {
  const Bytes good = compile_tree(R"(chosen { bootargs = "x"; };)", "/memreserve/ 1 2;");
  // Either outcome is right for a damaged file; the test is about the memory accesses on the way
  // there.
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    FakeFirmware firmware;
    firmware.files[u"f"] = {good};
    firmware.files[u"f"].contents[bit / 8] ^= 1 << bit % 8;
    firmware.set_load_options(u"dtb=f");
    EXPECT_THAT(firmware.boot(), testing::AnyOf(EFI_SUCCESS, EFI_LOAD_ERROR)) << bit;
  }
}

TEST(LeavingBootServices, RetriesOnceWithTheGrownMap) {
  FakeFirmware firmware;
  // The map grows by eight regions when the boot tries to leave, which makes its key stale.
  firmware.late_regions = {std::vector(8, runtime_region(0x5F100000, 1))};
  ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
  EXPECT_THAT(
      std::vector(firmware.calls.end() - 4, firmware.calls.end()),
      ElementsAre("ExitBootServices", "GetMemoryMap", "ExitBootServices", "SetVirtualAddressMap"));
  // Ten descriptors are the two from before and the eight new ones. The virtual map has nine, as
  // only one of those two is a runtime region.
  EXPECT_EQ(property(firmware, "/chosen", "vorix,uefi-mmap-size"), be32(10 * 48));
  ASSERT_EQ(firmware.virtual_map.size(), 9);
  EXPECT_EQ(firmware.virtual_map[0].VirtualStart, 0x20000000);
}

TEST(LeavingBootServices, RefusesAVirtualMapThatWouldBePartial) {
  FakeFirmware firmware;
  firmware.on_call = [&](const std::string&) {
    if (firmware.console.ends_with("Exiting boot services...\n")) {  // after the first map
      // The regions grow after the buffer for the virtual map has been sized. Mapping only those
      // that fit would leave runtime services with unmapped memory, so the boot must fail while
      // boot services still exist.
      firmware.regions.resize(40, runtime_region(0x5F100000, 1));
    }
  };
  EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
  EXPECT_THAT(firmware.calls, Not(Contains("ExitBootServices")));
  // One pool block for each configuration table remains; the stub's own have been freed.
  EXPECT_EQ(firmware.memory.pool.size(), firmware.tables.size());
}

TEST(LeavingBootServices, GivesUpOnASecondStaleKeyOrAnOutgrownBuffer) {
  using Regions = std::vector<EFI_MEMORY_DESCRIPTOR>;
  // The number is how often ExitBootServices is called. Two empty lists add no regions but make
  // the key stale twice, and there is no third attempt. Thirty new regions no longer fit the
  // buffer, so the second attempt is never made.
  const std::pair<std::deque<Regions>, int> cases[] = {{{Regions(), Regions()}, 2},
                                                       {{Regions(30)}, 1}};
  for (const auto& [late_regions, attempts] : cases) {
    FakeFirmware firmware;
    firmware.late_regions = late_regions;
    EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
    EXPECT_EQ(std::ranges::count(firmware.calls, "ExitBootServices"), attempts);
    EXPECT_THAT(firmware.console, testing::EndsWith(failed_exit("Exit boot services failed.")));
    EXPECT_THAT(firmware.memory.pages, IsEmpty());
  }
}

}  // namespace
