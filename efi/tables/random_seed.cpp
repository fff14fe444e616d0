#include "efi/tables/random_seed.h"

#include <cstring>

#include "efi/console/console.h"
#include "efi/firmware.h"
#include "efi/memory/vendor_table.h"
#include "efi/uefi/rng.h"

namespace {

// Volatile, so that the optimiser cannot drop stores to memory that is about to be freed.
void wipe(volatile void* secret, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    static_cast<volatile uint8_t*>(secret)[i] = 0;
  }
}

EFI_STATUS get_fresh_seed(EFI_RNG_PROTOCOL* rng, uint8_t* seed) {
  const EFI_STATUS status = rng->GetRNG(rng, &EFI_RNG_ALGORITHM_RAW, fresh_seed_size, seed);
  return status == EFI_UNSUPPORTED ? rng->GetRNG(rng, nullptr, fresh_seed_size, seed) : status;
}

EFI_STATUS install_seed(EFI_RNG_PROTOCOL* rng, std::span<const uint8_t> carried) {
  const auto seed_len = static_cast<uint32_t>(fresh_seed_size + carried.size());
  const uint32_t record_size = sizeof(random_seed_record) + seed_len;
  random_seed_record* record = nullptr;
  EFI_STATUS status = allocate_pool(EfiACPIReclaimMemory, record_size, &record);
  if (failed(status)) {
    log_warning("Failed to allocate memory for RNG seed.\n");
    return status;
  }

  status = get_fresh_seed(rng, record->seed_bytes());
  if (!failed(status)) {
    record->seed_len = seed_len;
    if (!carried.empty()) {
      memcpy(record->seed_bytes() + fresh_seed_size, carried.data(), carried.size());
    }
    status = install_table(random_seed_table_id, record);
  }
  if (failed(status)) {
    wipe(record, record_size);
    free_pool(record);
    log_warning("Failed to obtain seed from EFI_RNG_PROTOCOL\n");
  }
  return status;
}

}  // namespace

EFI_STATUS publish_random_seed() {
  EFI_RNG_PROTOCOL* rng = nullptr;
  if (const EFI_STATUS status = locate_protocol(&rng); failed(status)) {
    return status;
  }

  // An earlier record of an unlikely length is replaced, but otherwise left alone.
  auto* earlier = static_cast<random_seed_record*>(lookup_vendor_table(random_seed_table_id));
  std::span<const uint8_t> carried;
  if (earlier != nullptr && earlier->seed_len <= earlier_seed_limit) {
    carried = {earlier->seed_bytes(), earlier->seed_len};
  }

  const EFI_STATUS status = install_seed(rng, carried);
  if (earlier == nullptr) {
    return status;
  }
  if (failed(status)) {
    log_warning("Retaining bootloader-supplied seed only");
  } else if (!carried.empty()) {
    wipe(earlier->seed_bytes(), earlier->seed_len);
    free_pool(earlier);
  }
  return status;
}

EFI_STATUS firmware_random_bytes(uint32_t size, uint8_t* buffer) {
  EFI_RNG_PROTOCOL* rng = nullptr;
  const EFI_STATUS status = locate_protocol(&rng);
  return failed(status) ? status : rng->GetRNG(rng, nullptr, size, buffer);
}
