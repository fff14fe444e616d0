// A copy of the TPM's event log, since the firmware's own goes with its boot services.
#pragma once

#include <cstdint>

#include "efi/uefi/base.h"

constexpr EFI_GUID tpm_event_log_table_id =
    make_guid(0xb7799cb0, 0xeca2, 0x4943, 0x9667, 0x1fae07b747fa);

// The log starts in the record's last three bytes, so three zeros follow its end.
struct tpm_event_log_record {
  uint32_t log_size;
  uint32_t final_events_size;  // how much of the final-events table the copy holds already
  uint8_t log_format;

  uint8_t* log_bytes() { return reinterpret_cast<uint8_t*>(this) + 9; }
};
static_assert(sizeof(tpm_event_log_record) == 12 &&
              offsetof(tpm_event_log_record, log_format) == 8);

// Does nothing without a TPM, or with a log whose size makes no sense.
void publish_tpm_event_log();
