#pragma once

#include <cstdint>

#include "efi/uefi/loaded_image.h"

// Whoever has an initrd for the kernel offers it through LoadFile2 on this vendor media path.
constexpr EFI_GUID VORIX_EFI_INITRD_MEDIA_GUID =
    make_guid(0x5568e427, 0x68fc, 0x4f3d, 0xac74, 0xca555231cc68);

// Loads that initrd below `hard_max_address`. The results are written only on success; both are 0
// if none is offered. The image and the soft limit, which the file loader needs, are not used.
EFI_STATUS load_initrd_from_media_path(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t* address,
                                       uint32_t* size, uint32_t soft_max_address,
                                       uint32_t hard_max_address);
