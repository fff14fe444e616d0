#pragma once

#include <cstdint>

#include "efi/uefi/text.h"

// Gives EFI_TIMEOUT if no key comes in time, and EFI_UNSUPPORTED if there is no console input.
EFI_STATUS await_keypress(uint32_t timeout_us, EFI_INPUT_KEY* key);
