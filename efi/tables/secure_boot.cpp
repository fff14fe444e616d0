#include "efi/tables/secure_boot.h"

#include "efi/console/console.h"
#include "efi/firmware.h"

namespace {

// A longer variable fails. `attributes` may be null.
EFI_STATUS read_byte_variable(const char16_t* name, const EFI_GUID& vendor, uint32_t* attributes,
                              uint8_t* value) {
  UINTN size = sizeof(*value);
  return runtime_services().GetVariable(name, &vendor, attributes, &size, value);
}

bool is_switched_on(const char16_t* name, const EFI_GUID& vendor, uint32_t* attributes) {
  uint8_t value = 0;
  return !failed(read_byte_variable(name, vendor, attributes, &value)) && value == 1;
}

// Any running system could have stored a non-volatile variable; a volatile one is from this boot.
bool owner_disabled_validation() {
  uint32_t attributes = 0;
  return is_switched_on(u"MokSBStateRT", mok_state_vendor_id, &attributes) &&
         (attributes & EFI_VARIABLE_NON_VOLATILE) == 0;
}

}  // namespace

secure_boot_state query_secure_boot_state() {
  uint8_t secure_boot = 1;
  const EFI_STATUS status =
      read_byte_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, nullptr, &secure_boot);
  if (status == EFI_NOT_FOUND) {
    return secure_boot_disabled;
  }
  if (failed(status)) {
    log_error("Could not determine UEFI Secure Boot status.\n");
    return secure_boot_unknown;
  }

  const bool setup_mode = is_switched_on(u"SetupMode", EFI_GLOBAL_VARIABLE, nullptr);
  if (secure_boot == 0 || setup_mode || owner_disabled_validation()) {
    return secure_boot_disabled;
  }
  log_info("UEFI Secure Boot is enabled.\n");
  return secure_boot_enabled;
}
