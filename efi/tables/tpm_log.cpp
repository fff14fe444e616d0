// An event gives its own data's size, so totals are formed in 64 bits, where they cannot wrap.
#include "efi/tables/tpm_log.h"

#include <cstring>
#include <optional>

#include "efi/console/console.h"
#include "efi/firmware.h"
#include "efi/memory/vendor_table.h"
#include "efi/uefi/tcg2.h"
#include "lib/address.h"
#include "lib/bytes.h"

namespace {

struct event_log {
  EFI_TCG2_EVENT_LOG_FORMAT format;
  const uint8_t* first_event;
  const uint8_t* last_event;
  bool is_empty;
};

uint16_t half_at(const uint8_t* bytes) { return load_le<uint16_t>(bytes); }
uint32_t word_at(const uint8_t* bytes) { return load_le<uint32_t>(bytes); }

// Such an event is for PCR 0, takes no action and has a digest of zeros.
bool is_spec_id_event(const uint8_t* event) {
  static constexpr uint8_t head[TCG_PCR_EVENT::EventSize] = {0, 0, 0, 0, EV_NO_ACTION};
  static constexpr char signature[] = "Spec ID Event03";
  const uint8_t* data = event + TCG_PCR_EVENT::Event;
  return memcmp(event, head, sizeof(head)) == 0 &&
         memcmp(data + TCG_EfiSpecIDEventStruct::signature, signature, sizeof(signature)) == 0;
}

std::optional<uint16_t> find_digest_size(const uint8_t* entry, uint32_t count, uint16_t algorithm) {
  using layout = TCG_EfiSpecIdEventAlgorithmSize;
  for (; count > 0; --count, entry += layout::size) {
    if (half_at(entry + layout::algorithmId) == algorithm) {
      return half_at(entry + layout::digestSize);
    }
  }
  return std::nullopt;
}

// Gives 0 for an event that the log's first event does not explain.
uint64_t crypto_agile_event_size(const event_log& log, const uint8_t* event) {
  if (!is_spec_id_event(log.first_event)) {
    return 0;
  }
  const uint8_t* spec_id = log.first_event + TCG_PCR_EVENT::Event;
  const uint32_t count = word_at(spec_id + TCG_EfiSpecIDEventStruct::numberOfAlgorithms);
  if (count == 0 || count != word_at(event + TCG_PCR_EVENT2::DigestCount)) {
    return 0;
  }

  const uint8_t* position = event + TCG_PCR_EVENT2::Digests;
  for (uint32_t i = 0; i < count; ++i) {
    const std::optional<uint16_t> digest_size =
        find_digest_size(spec_id + TCG_EfiSpecIDEventStruct::digestSizes, count, half_at(position));
    if (!digest_size) {
      return 0;
    }
    position += sizeof(uint16_t) + *digest_size;
  }

  const uint64_t data_size = word_at(position);
  if (data_size == 0 && word_at(event + TCG_PCR_EVENT2::EventType) == 0) {
    return 0;
  }
  return (position - event) + sizeof(uint32_t) + data_size;
}

std::optional<event_log> get_event_log(EFI_TCG2_PROTOCOL* tpm) {
  for (const auto format : {EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2}) {
    EFI_PHYSICAL_ADDRESS first = 0;
    EFI_PHYSICAL_ADDRESS last = 0;
    uint8_t truncated = 0;
    if (!failed(tpm->GetEventLog(tpm, format, &first, &last, &truncated)) && first != 0) {
      return event_log{.format = format,
                       .first_event = pointer_at(static_cast<uint32_t>(first)),
                       .last_event = pointer_at(static_cast<uint32_t>(last)),
                       .is_empty = last == 0};
    }
  }
  return std::nullopt;
}

// Gives nothing unless the size, with the record's own, fits 32 bits.
std::optional<uint32_t> measure_log(const event_log& log) {
  if (log.is_empty) {
    return 0;
  }
  if (log.last_event < log.first_event) {
    return std::nullopt;
  }
  const uint64_t last_event_size =
      log.format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2
          ? crypto_agile_event_size(log, log.last_event)
          : uint64_t{TCG_PCR_EVENT::Event} + word_at(log.last_event + TCG_PCR_EVENT::EventSize);
  const uint64_t size = address_of(log.last_event) - address_of(log.first_event) + last_event_size;
  if (size > UINT32_MAX - sizeof(tpm_event_log_record)) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(size);
}

// Counts up to the first event that cannot be sized or would run out of the address space.
uint32_t measure_final_events(const event_log& log) {
  if (log.format != EFI_TCG2_EVENT_LOG_FORMAT_TCG_2) {
    return 0;
  }
  const auto* table = static_cast<uint8_t*>(lookup_vendor_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
  if (table == nullptr) {
    return 0;
  }
  const uint8_t* events = table + EFI_TCG2_FINAL_EVENTS_TABLE::Event;
  auto count = static_cast<int32_t>(word_at(table + EFI_TCG2_FINAL_EVENTS_TABLE::NumberOfEvents));
  uint32_t total = 0;
  for (; count > 0; --count) {
    const uint64_t size = crypto_agile_event_size(log, events + total);
    if (size == 0 || size > UINT32_MAX - address_of(events + total)) {
      break;
    }
    total += static_cast<uint32_t>(size);
  }
  return total;
}

}  // namespace

void publish_tpm_event_log() {
  EFI_TCG2_PROTOCOL* tpm = nullptr;
  if (failed(locate_protocol(&tpm))) {
    return;
  }
  const std::optional<event_log> log = get_event_log(tpm);
  const std::optional<uint32_t> log_size = log ? measure_log(*log) : std::nullopt;
  if (!log_size) {
    return;
  }

  const uint32_t record_size = sizeof(tpm_event_log_record) + *log_size;
  tpm_event_log_record* record = nullptr;
  if (failed(allocate_pool(EfiLoaderData, record_size, &record))) {
    log_error("Unable to allocate memory for event log\n");
    return;
  }
  memset(record, 0, record_size);
  record->log_size = *log_size;
  record->final_events_size = measure_final_events(*log);
  record->log_format = static_cast<uint8_t>(log->format);
  memcpy(record->log_bytes(), log->first_event, *log_size);

  if (failed(install_table(tpm_event_log_table_id, record))) {
    free_pool(record);
  }
}
