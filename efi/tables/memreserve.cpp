#include "efi/tables/memreserve.h"

#include "efi/console/console.h"
#include "efi/firmware.h"

void publish_memreserve_table() {
  memreserve_record* record = nullptr;
  if (failed(allocate_pool(EfiLoaderData, sizeof(*record), &record))) {
    log_error("Failed to allocate memreserve entry!\n");
    return;
  }
  *record = {};
  if (failed(install_table(memreserve_config_table_id, record))) {
    log_error("Failed to install memreserve config table!\n");
  }
}
