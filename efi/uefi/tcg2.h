// The TPM's protocol and event formats, from the TCG's EFI protocol standard. Events lie on any
// byte boundary, so they are described by offsets and read byte by byte.
#pragma once

#include "efi/uefi/base.h"

constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID =
    make_guid(0x607f766c, 0x7455, 0x42be, 0x930b, 0xe4d76db2720f);
constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID =
    make_guid(0x1e2ed096, 0x30e2, 0x4254, 0xbd89, 0x863bbef82325);

enum EFI_TCG2_EVENT_LOG_FORMAT : uint32_t {
  EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1,
  EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2,  // crypto agile
};

struct EFI_TCG2_PROTOCOL {
  static constexpr EFI_GUID guid = EFI_TCG2_PROTOCOL_GUID;

  // clang-format off
  unused_slot GetCapability;
  EFI_STATUS (*GetEventLog)(EFI_TCG2_PROTOCOL* self, EFI_TCG2_EVENT_LOG_FORMAT format,
                            EFI_PHYSICAL_ADDRESS* first_event, EFI_PHYSICAL_ADDRESS* last_event,
                            uint8_t* truncated);
  // clang-format on
};
static_assert(holds_on_target(offsetof(EFI_TCG2_PROTOCOL, GetEventLog) == 4));

constexpr uint32_t EV_NO_ACTION = 3;

// Every event of a TCG 1.2 log, and the first of a crypto-agile one. It begins with the words
// PCRIndex and EventType and a digest of 20 bytes.
struct TCG_PCR_EVENT {
  static constexpr uint32_t EventSize = 28, Event = 32;
};

// Each digest is led by its 16-bit algorithm id. EventSize and the event's data follow the last.
struct TCG_PCR_EVENT2 {
  static constexpr uint32_t EventType = 4, DigestCount = 8, Digests = 12;
};

// The data of a crypto-agile log's first event, which gives the size of each kind of digest.
struct TCG_EfiSpecIDEventStruct {
  static constexpr uint32_t signature = 0, numberOfAlgorithms = 24, digestSizes = 28;
};

struct TCG_EfiSpecIdEventAlgorithmSize {
  static constexpr uint32_t algorithmId = 0, digestSize = 2, size = 4;
};

struct EFI_TCG2_FINAL_EVENTS_TABLE {
  static constexpr uint32_t NumberOfEvents = 8, Event = 16;
};
