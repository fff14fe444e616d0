#include "efi/console/keyboard.h"

#include <iterator>

#include "efi/firmware.h"
#include "lib/scope_guard.h"

EFI_STATUS await_keypress(uint32_t timeout_us, EFI_INPUT_KEY* key) {
  constexpr uint64_t timer_ticks_per_us = 10;

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input = firmware_system_table->ConIn;
  if (input == nullptr) {
    return EFI_UNSUPPORTED;
  }
  EFI_EVENT timer = nullptr;
  EFI_STATUS status = boot_services().CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
  if (failed(status)) {
    return status;
  }
  const ScopeGuard close_timer{[&] { ignore(boot_services().CloseEvent(timer)); }};

  status = boot_services().SetTimer(timer, TimerRelative, timeout_us * timer_ticks_per_us);
  if (failed(status)) {
    return status;
  }
  EFI_EVENT events[] = {input->WaitForKey, timer};
  UINTN signalled = 0;
  status = boot_services().WaitForEvent(std::size(events), events, &signalled);
  if (failed(status)) {
    return status;
  }
  return signalled == 0 ? input->ReadKeyStroke(input, key) : EFI_TIMEOUT;
}
