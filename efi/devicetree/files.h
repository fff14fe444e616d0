#pragma once

#include <cstdint>
#include <string_view>

#include "efi/uefi/loaded_image.h"

// Reads every file that the load options name after `prefix` from the device that the image came
// from, back to back into one allocation. The pages lie below `soft_max_address` or, if the
// firmware is out of resources there, below `hard_max_address`.
//
// The results are written only on success; both are 0 if there was nothing to read.
EFI_STATUS load_files_named_by_option(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                      std::u16string_view prefix, uint32_t soft_max_address,
                                      uint32_t hard_max_address, uint32_t* address, uint32_t* size);
