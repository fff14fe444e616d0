// The random seed, the TPM's log and the PCI bridges.
#include "efi/tables/pci.h"
#include "efi/tables/random_seed.h"
#include "efi/tables/tpm_log.h"
#include "tests/efi/stub_test.h"

namespace {

class RandomSeed : public testing::Test {
 protected:
  RandomSeed() { firmware.random_byte = 0x77; }

  void* leave_earlier_seed(uint32_t size) {
    void* record = firmware.add_table(seed_table, le32(size) + Bytes(size, 0x11));
    firmware.memory.pool[record] = {EfiLoaderData, 4 + size};
    return record;
  }

  FakeFirmware firmware;
};

TEST_F(RandomSeed, CarriesAnEarlierSeedOverAndWipesIt) {
  leave_earlier_seed(512);
  firmware.answers["GetRNG(raw)"] = {EFI_UNSUPPORTED};
  EXPECT_EQ(publish_random_seed(), EFI_SUCCESS);
  EXPECT_THAT(firmware.calls, Contains("GetRNG(default)"));
  EXPECT_EQ(installed(firmware, seed_table), le32(544) + Bytes(32, 0x77) + Bytes(512, 0x11));
  EXPECT_THAT(firmware.memory.freed_pool, ElementsAre(le32(512) + Bytes(512, 0)));
}

TEST_F(RandomSeed, LeavesAnOverlongEarlierSeedAlone) {
  const void* earlier = leave_earlier_seed(513);
  EXPECT_EQ(publish_random_seed(), EFI_SUCCESS);
  EXPECT_EQ(installed(firmware, seed_table), le32(32) + Bytes(32, 0x77));
  EXPECT_EQ(bytes_at(earlier, 517), le32(513) + Bytes(513, 0x11));
}

TEST_F(RandomSeed, AFailureKeepsTheEarlierSeedAndWipesTheNew) {
  leave_earlier_seed(16);
  const std::pair<const char*, std::string> cases[] = {
      {"AllocatePool", "Failed to allocate memory for RNG seed."},
      {"GetRNG(raw)", "Failed to obtain seed from EFI_RNG_PROTOCOL"},
      {"InstallTable", "Failed to obtain seed from EFI_RNG_PROTOCOL"}};
  for (const auto& [service, line] : cases) {
    firmware.console.clear();
    firmware.answers[service] = {EFI_DEVICE_ERROR};
    EXPECT_EQ(publish_random_seed(), EFI_DEVICE_ERROR);
    EXPECT_EQ(firmware.console, "EFI stub: WARNING: " + line +
                                    "\nEFI stub: WARNING: Retaining bootloader-supplied seed only");
    EXPECT_EQ(installed(firmware, seed_table), le32(16) + Bytes(16, 0x11));
  }
  EXPECT_THAT(firmware.memory.freed_pool, ElementsAre(Bytes(52, 0), Bytes(52, 0)));
}

constexpr auto tcg_1_2 = EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2;
constexpr auto crypto_agile = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;
constexpr uint16_t sha1 = 0x4;
constexpr uint16_t sha256 = 0xB;

Bytes old_event(uint32_t type, const Bytes& data) {
  return le_words({0, type}) + Bytes(20) + le32(data.size()) + data;
}

// Its odd size leaves the events after it unaligned.
Bytes spec_id_event() {
  return old_event(3, terminated("Spec ID Event03") + le_words({0, 0, 2}) + le16(sha1) + le16(20) +
                          le16(sha256) + le16(32) + Bytes{0});
}

// Without its data.
Bytes agile_event(uint32_t type, uint32_t data_size, uint16_t second_algorithm = sha1) {
  return le_words({7, type, 2}) + le16(sha256) + Bytes(32, 1) + le16(second_algorithm) +
         Bytes(20, 2) + le32(data_size);
}

Bytes agile_event() { return agile_event(1, 3) + bytes_of("abc"); }

Bytes tpm_record(const Bytes& log, uint8_t format, uint32_t final_size = 0) {
  return le32(log.size()) + le32(final_size) + Bytes{format} + log + Bytes(3, 0);
}

void offer_log(FakeFirmware& firmware, EFI_TCG2_EVENT_LOG_FORMAT format, const Bytes& earlier,
               const Bytes& last) {
  const uint32_t start = address_of(firmware.memory.hold(earlier + last));
  firmware.event_logs[format] = {start, last.empty() ? 0 : start + earlier.size()};
}

TEST(TpmLog, IsCopiedUpToTheEndOfItsLastSoundEvent) {
  const Bytes spec_id = spec_id_event();
  const Bytes event = agile_event();
  const Bytes old = old_event(1, bytes_of("abc"));
  Bytes other_signature = spec_id;
  other_signature[32 + 14] = '2';
  const struct {
    EFI_TCG2_EVENT_LOG_FORMAT format;
    Bytes earlier, last, expected;
  } cases[] = {
      {tcg_1_2, old, old, tpm_record(old + old, 1)},
      {tcg_1_2, old, {}, tpm_record({}, 1)},
      {crypto_agile, spec_id + event, event, tpm_record(spec_id + event + event, 2)},
      {crypto_agile, spec_id, agile_event(1, 0), tpm_record(spec_id + agile_event(1, 0), 2)},
      {crypto_agile, {}, spec_id, tpm_record({}, 2)},
      {crypto_agile, other_signature, event, tpm_record(other_signature, 2)},
      {crypto_agile, spec_id, agile_event(1, 3, 0x99), tpm_record(spec_id, 2)},
      {crypto_agile, spec_id, agile_event(0, 0), tpm_record(spec_id, 2)},
      // Sizes that would wrap, without and with the record's own.
      {tcg_1_2, old, slice(old, 0, 28) + le32(0xFFFFFFD8), {}},
      {tcg_1_2, {}, slice(old, 0, 28) + le32(0xFFFFFFD8), {}},
      {crypto_agile, spec_id, agile_event(1, 0xFFFFFFD8), {}},
  };
  for (const auto& [format, earlier, last, expected] : cases) {
    FakeFirmware firmware;
    offer_log(firmware, format, earlier, last);
    publish_tpm_event_log();
    EXPECT_EQ(installed(firmware, tpm_table), expected);
    EXPECT_EQ(firmware.console, "");
  }
}

TEST(TpmLog, IsNotPublishedIfItEndsBeforeItBegins) {
  FakeFirmware firmware;
  offer_log(firmware, tcg_1_2, Bytes(40), old_event(1, {}));
  std::swap(firmware.event_logs[tcg_1_2].first, firmware.event_logs[tcg_1_2].last);
  publish_tpm_event_log();
  EXPECT_THAT(firmware.memory.pool, IsEmpty());
}

TEST(TpmLog, CountsTheFinalEventsThatCanBeSized) {
  const Bytes event = agile_event();
  const std::tuple<uint32_t, Bytes, size_t> cases[] = {
      {2, event + event + event, 2},
      {0x80000000, event, 0},
      {INT32_MAX, event + agile_event(1, 0, 0x99) + event, 1},
      {3, event + agile_event(1, 0xFFFFFF00), 1},
  };
  for (const auto& [count, events, counted] : cases) {
    FakeFirmware firmware;
    offer_log(firmware, tcg_1_2, {}, old_event(1, {}));
    offer_log(firmware, crypto_agile, spec_id_event(), {});
    firmware.add_table(make_guid(0x1e2ed096, 0x30e2, 0x4254, 0xbd89, 0x863bbef82325),
                       le_words({1, 0, count, 0}) + events);
    publish_tpm_event_log();
    EXPECT_EQ(installed(firmware, tpm_table), tpm_record({}, 2, counted * event.size()));
  }
}

TEST(PciBridges, LoseBusMasteringAfterTheDevicesBehindThemAreDisconnected) {
  FakeFirmware firmware;
  quiesce_pci_bridges();
  EXPECT_THAT(firmware.calls, ElementsAre("LocateHandle"));

  firmware.pci_devices = {
      {0, 0x0604, 0x0107}, {0, 0x0200}, {1, 0x0300}, {1, 0x0604, 0x0003}, {2, 0x0380}};
  quiesce_pci_bridges();
  std::vector<std::pair<bool, int>> states;
  for (const FakeFirmware::PciDevice& device : firmware.pci_devices) {
    states.emplace_back(device.connected, device.command);
  }
  EXPECT_EQ(states,
            (decltype(states){{true, 0x103}, {true, 7}, {true, 7}, {false, 3}, {false, 7}}));

  std::erase_if(firmware.calls, [](const std::string& call) {
    return call != "Pci.Write" && call != "DisconnectController";
  });
  EXPECT_THAT(firmware.calls,
              ElementsAre("DisconnectController", "DisconnectController", "Pci.Write"));
}

}  // namespace
