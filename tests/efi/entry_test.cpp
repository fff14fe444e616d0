// The entry sequence as a whole.
#include <set>
#include <sstream>

#include "efi/uefi/configuration_tables.h"
#include "tests/efi/stub_test.h"

namespace {

// Boots the whole stub on a simulated firmware and judges it by what that firmware recorded: the
// status, the console text, the order of service calls, the installed tables and the memory still
// held. A test prepares a FakeFirmware, calls boot() on it once and then compares. The tests lead
// from early refusals, through the CPU record and the Secure Boot rules, to a sweep that makes one
// service call after another fail. The sweep has its own setup and accounting helpers, and the
// last test reuses that setup to follow the clean-up after a failed exit.
TEST(Entry, RefusesAForeignSystemTableInSilence) {
  FakeFirmware firmware;
  firmware.system_table->Hdr.Signature ^= uint64_t{1} << 63;
  EXPECT_EQ(firmware.boot(), EFI_INVALID_PARAMETER);
  // An empty call list means that the signature is checked before any service is used, the console
  // included.
  EXPECT_THAT(firmware.calls, IsEmpty());
}

TEST(Entry, RecordsTheCpuStateOfTheModeItRunsIn) {
  // The low five bits of CPSR give the mode: 0x13 is SVC and 0x1A is HYP, while 0x1F, System mode,
  // is reported as SVC too. Bit 0 of the recorded control value decides the MMU wording. In the
  // HYP case the record is 0x30C5183D although sctlr is 0x70, so in that mode the value must come
  // from another source than sctlr.
  const struct {
    uint32_t cpsr, sctlr, recorded;
    std::string line;
  } cases[] = {{0x1D3, 0x70, 0x70, "SVC mode with MMU disabled"},
               {0x1DF, 0x71, 0x71, "SVC mode with MMU enabled"},
               {0x1DA, 0x70, 0x30C5183D, "HYP mode with MMU enabled"}};
  for (const auto& [cpsr, sctlr, recorded, line] : cases) {
    FakeFirmware firmware;
    firmware.cpsr = cpsr;
    firmware.sctlr = sctlr;
    firmware.set_load_options(u"quiet");
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.console, "EFI stub: Entering in " + line + "\n");
    // The second pair stays 0 when ExitBootServices fails, as the last test checks, so a full
    // table also shows that the exit succeeded.
    EXPECT_EQ(installed(firmware, cpu_table), le_words({cpsr, recorded, cpsr, recorded}));
    EXPECT_EQ(installed(firmware, memreserve_table), Bytes(16, 0));
  }
}

TEST(Entry, RefusesACpuWithoutLpae) {
  for (uint32_t vmsa = 0; vmsa < 16; ++vmsa) {
    FakeFirmware firmware;
    // The upper bits are set to show that the low four alone decide. Values 8 to 15 are refused as
    // well, so the check is not a plain minimum of 5.
    firmware.id_mmfr0 = 0xF0 | vmsa;
    if (vmsa == 5 || vmsa == 6 || vmsa == 7) {
      EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
      continue;
    }
    EXPECT_EQ(firmware.boot(), EFI_UNSUPPORTED);
    EXPECT_THAT(firmware.console,
                HasSubstr(error_line("This LPAE kernel is not supported by your CPU")));
    EXPECT_THAT(firmware.tables, IsEmpty());
    EXPECT_THAT(firmware.memory.pool, IsEmpty());
  }
}

TEST(Entry, ReadsTreeFilesOnlyWhenSecureBootIsSurelyOff) {
  using Variables = std::map<std::u16string, FakeFirmware::Variable>;
  const auto on_with = [](const char16_t* name, const FakeFirmware::Variable& variable) {
    return Variables{{u"SecureBoot", {{1}}}, {name, variable}};
  };
  const std::string ignoring =
      error_line("Ignoring DTB from command line.") + "EFI stub: Generating";
  const std::string off = "EFI stub: Using DTB from command line";
  const std::string on = "EFI stub: UEFI Secure Boot is enabled.\n" + ignoring;
  // A missing or zero SecureBoot means off, and 2 counts as on. A two-byte value leaves the state
  // undetermined, which bars tree files just as "on" does. With SecureBoot at 1, a one-byte
  // SetupMode of 1 still gives off. MokSBStateRT must also be a single byte of 1, and bit 0 of its
  // attributes, the non-volatile flag, must be clear: 0x6 passes and 0x7 does not.
  const std::pair<Variables, std::string> cases[] = {
      {{}, off},
      {{{u"SecureBoot", {{0}}}}, off},
      {{{u"SecureBoot", {{2}}}}, on},
      {{{u"SecureBoot", {{0, 0}}}},
       error_line("Could not determine UEFI Secure Boot status.") + ignoring},
      {on_with(u"SetupMode", {{1}}), off},
      {on_with(u"SetupMode", {{0}}), on},
      {on_with(u"SetupMode", {{1, 0}}), on},
      {on_with(u"MokSBStateRT", {{1}, 0x6}), off},
      {on_with(u"MokSBStateRT", {{1}, 0x7}), on},
      {on_with(u"MokSBStateRT", {{2}, 0x6}), on},
      {on_with(u"MokSBStateRT", {{1, 0}, 0x6}), on},
  };
  const Bytes tree = compile_tree("");
  for (const auto& [variables, lines] : cases) {
    FakeFirmware firmware;
    firmware.variables = variables;
    firmware.files[u"f"] = {tree};
    // The off cases load the file even though the word is "xdtb", so the search for "dtb=" does
    // not ask for the start of a word.
    firmware.set_load_options(u"xdtb=f");
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_THAT(firmware.console, HasSubstr("Booting Vorix Kernel...\n" + lines));
    // The volume must not even be opened unless the state is off, so the decision has to come
    // before any file access.
    EXPECT_EQ(std::ranges::count(firmware.calls, "OpenVolume"), lines == off ? 1 : 0);
  }
}

// Sets up a boot that takes the optional paths too, so that a sweep over the calls also reaches
// their failures. The caller chooses the display request, because one boot cannot both set a mode
// and list the modes.
void offer_every_service(FakeFirmware& firmware, const std::u16string& video) {
  static const Bytes tree = compile_tree(R"(model = "m";)");
  firmware.set_load_options(u"dtb=a dtb=b efi=disable_early_pci_dma video=efifb:" + video);
  firmware.files = {{u"a", {tree}}, {u"b", {Bytes(5000)}}};
  firmware.initrd = {Bytes(9000)};
  firmware.displays = {{.modes = {direct_mode(640, 480), direct_mode(800, 600)}}};
  firmware.pci_devices = {{0, 0x0604}, {1, 0x0200}};
  // Secure Boot is on but relaxed by the second variable, so the tree files are still loaded. If
  // reading that second variable fails, the boot goes on without them.
  firmware.variables = {{u"SecureBoot", {{1}}}, {u"MokSBStateRT", {{1}}}};
  firmware.random_byte = 0x77;
  const uint32_t log = address_of(firmware.memory.hold(Bytes(32)));
  firmware.event_logs[EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2] = {log, log};
  firmware.add_table(EFI_DTB_TABLE_GUID, tree);
  // 30 descriptors of 48 bytes take 1440 bytes, more than the first map buffer of 1280, so the
  // path that frees it and allocates a larger one runs as well.
  firmware.regions.resize(30);
  firmware.late_regions = {{}};
}

// Pool blocks that are not installed as tables.
size_t loose_pool_blocks(const FakeFirmware& firmware) {
  return std::ranges::count_if(firmware.memory.pool, [&](const auto& block) {
    return std::ranges::count(firmware.tables, block.first,
                              &EFI_CONFIGURATION_TABLE::VendorTable) == 0;
  });
}

// Checks that what the fake still holds is exactly what the outcome allows. The expected counts
// are derived from the console text, so rewording one of the messages searched for here changes
// the arithmetic.
void expect_exact_account(const FakeFirmware& firmware, EFI_STATUS status) {
  const auto printed = [&](const char* text) {
    return firmware.console.find(text) != std::string::npos ? 1 : 0;
  };
  // When installing fails, the entry stays allocated without being a table, so it counts as one
  // loose block whether or not the boot succeeds. A failed allocation prints another message and
  // leaves no block.
  const int unpublished_memreserve = printed("Failed to install memreserve");
  EXPECT_EQ(firmware.open_objects, 0);
  for (const auto& [address, block] : firmware.memory.pool) {
    // These two tables may use another memory type. If one is not installed, table() gives a null
    // pointer, which matches no block, and nothing is exempted.
    if (address != firmware.table(framebuffer_table) && address != firmware.table(seed_table)) {
      EXPECT_EQ(block.type, EfiLoaderData);
    }
  }
  if (failed(status)) {
    // The final map's buffer is given up once ExitBootServices has been tried.
    const int final_map = std::ranges::count(firmware.calls, "ExitBootServices") > 0 ? 1 : 0;
    EXPECT_THAT(firmware.console, HasSubstr("ERROR: "));
    EXPECT_EQ(firmware.table(framebuffer_table), nullptr);
    EXPECT_THAT(firmware.memory.pages, IsEmpty());
    EXPECT_EQ(loose_pool_blocks(firmware), final_map + unpublished_memreserve);
  } else {
    // Kernel, tree and the inputs that were loaded; the command line and the two maps.
    EXPECT_EQ(firmware.memory.pages.size(),
              2 + printed("DTB from command line\n") + printed("Loaded initrd"));
    EXPECT_EQ(loose_pool_blocks(firmware), 3 + unpublished_memreserve);
  }
}

// What a boot printed of errors and warnings, and whether it was fatal.
std::string complaints(const FakeFirmware& firmware, EFI_STATUS status) {
  std::string text;
  std::istringstream console(firmware.console);
  for (std::string line; std::getline(console, line);) {
    if (line.starts_with("EFI stub: ERROR: ") || line.starts_with("EFI stub: WARNING: ")) {
      // The search starts at 10 to skip "EFI stub: ", so it finds the colon after ERROR or
      // WARNING. "EFI stub: ERROR: Failed to open volume" becomes "Failed to open volume | ".
      text += line.substr(line.find(": ", 10) + 2) + " | ";
    }
  }
  return text + (failed(status) ? hex(status) : "boots");
}

TEST(Entry, AnyOneFirmwareCallMayFail) {
  std::set<std::string> outcomes;
  // The first request leads to setting a mode, the second to printing the list and waiting for a
  // key.
  for (const char16_t* video : {u"mode=1", u"list"}) {
    // The number of calls is not known beforehand. The bound grows to the longest run so far,
    // since a failure can shorten a run, and the sweep ends once no run has had a call at the next
    // index.
    for (size_t call = 0, calls = 1; call < calls; ++call) {
      FakeFirmware firmware;
      offer_every_service(firmware, video);
      firmware.failing_call = call;
      const EFI_STATUS status = firmware.boot();
      calls = std::max(calls, firmware.calls.size());
      SCOPED_TRACE(std::to_string(call) + ": " + firmware.console);
      expect_exact_account(firmware, status);
      outcomes.insert(complaints(firmware, status));
    }
  }

  // In a 32-bit status the top bit marks an error: 0x80000007 is EFI_DEVICE_ERROR, 0x80000001
  // EFI_LOAD_ERROR, 0x80000009 EFI_OUT_OF_RESOURCES and 0x8000000e EFI_NOT_FOUND.
  const std::string no_tree = " | Failed to load device tree! | 0x80000007";
  const std::string no_kernel =
      "Unable to allocate memory for uncompressed kernel. | Failed to relocate kernel | ";
  const std::string no_exit = " | Failed to update FDT and exit boot services | ";
  const std::set<std::string> expected = {
      "boots",
      "allocate_pool() failed | 0x80000007",
      "install_configuration_table() failed | 0x80000007",
      "Failed to get loaded image protocol | 0x80000007",
      "getting command line via LOADED_IMAGE_PROTOCOL | 0x80000009",
      "Failed to parse options | 0x80000007",
      "Couldn't get mode information | boots",
      "Failed to set requested mode | boots",
      "Unable to read key, continuing in 10 seconds | boots",
      no_kernel + "0x80000007",
      no_kernel + "0x8000000e",
      "Unable to allocate memory for event log | boots",
      "Could not determine UEFI Secure Boot status. | Ignoring DTB from command line. | boots",
      "Ignoring DTB from command line. | boots",
      "Failed to handle fs_proto" + no_tree,
      "Failed to open volume" + no_tree,
      "Failed to open file: a" + no_tree,
      "Failed to open file: b" + no_tree,
      "Failed to get file info" + no_tree,
      "Failed to allocate memory for files" + no_tree,
      "Failed to read file" + no_tree,
      "Failed to load initrd! | boots",
      "Failed to allocate memory for RNG seed. | boots",
      "Failed to obtain seed from EFI_RNG_PROTOCOL | boots",
      "Failed to allocate memreserve entry! | boots",
      "Failed to install memreserve config table! | boots",
      "Unable to retrieve UEFI memory map." + no_exit + "0x80000007",
      "Unable to allocate memory for new device tree." + no_exit + "0x80000001",
      "Failed to locate PCI I/O handles' | boots",
      "Failed to allocate memory for 'pci_handle' | boots",
      "Failed to disable PCI busmastering | boots",
      "Exit boot services failed." + no_exit + "0x80000001",
  };
  // The comparison works both ways: an unlisted outcome fails the test, and so does a listed one
  // that no failing call produces any more.
  EXPECT_THAT(outcomes, testing::ContainerEq(expected));
}

TEST(Entry, AFailedExitReleasesInReverseOrderAndLeavesTheTablesDefined) {
  FakeFirmware firmware;
  offer_every_service(firmware, u"");
  firmware.answers["ExitBootServices"] = {EFI_DEVICE_ERROR};
  EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
  // The withdrawn table is the framebuffer record; the other tables are checked below and stay.
  EXPECT_THAT(
      std::vector(firmware.calls.end() - 6, firmware.calls.end()),
      ElementsAre("FreePages", "FreePages", "FreePages", "WithdrawTable", "FreePool", "FreePool"));
  const std::vector<uint64_t>& freed = firmware.memory.freed_page_bytes;
  // The sizes identify the owners: the 9000-byte initrd takes three pages, and the small tree with
  // the 5000-byte file takes two. The last six calls hold only three of these releases, so the
  // hand-over tree went earlier.
  EXPECT_THAT(std::vector(freed.end() - 4, freed.end()),
              ElementsAre(0x200000, 0x3000, 0x2000, 0x2000000))
      << "hand-over tree, initrd, tree files, kernel";
  EXPECT_EQ(installed(firmware, cpu_table), le_words({firmware.cpsr, firmware.sctlr, 0, 0}));
  for (const EFI_GUID& id : {memreserve_table, seed_table, tpm_table}) {
    EXPECT_NE(firmware.table(id), nullptr);
  }
}

}  // namespace
