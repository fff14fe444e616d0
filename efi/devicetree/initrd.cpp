#include "efi/devicetree/initrd.h"

#include "efi/console/console.h"
#include "efi/firmware.h"
#include "efi/memory/pages.h"
#include "efi/uefi/load_file.h"
#include "lib/address.h"

namespace {

constexpr struct {
  VENDOR_DEVICE_PATH vendor;
  EFI_DEVICE_PATH_PROTOCOL end;
} initrd_vendor_media_node = {
    .vendor = {{MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
               VORIX_EFI_INITRD_MEDIA_GUID},
    .end = {END_DEVICE_PATH_TYPE,
            END_ENTIRE_DEVICE_PATH_SUBTYPE,
            {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}},
};
static_assert(sizeof(initrd_vendor_media_node) == 24);

// Also gives the rest of the path, which the provider expects back.
EFI_STATUS find_provider(EFI_LOAD_FILE2_PROTOCOL** provider,
                         const EFI_DEVICE_PATH_PROTOCOL** rest) {
  *rest = &initrd_vendor_media_node.vendor.Header;
  EFI_HANDLE handle = nullptr;
  const EFI_STATUS status =
      boot_services().LocateDevicePath(&EFI_LOAD_FILE2_PROTOCOL::guid, rest, &handle);
  return failed(status) ? status : handle_protocol(handle, provider);
}

}  // namespace

EFI_STATUS load_initrd_from_media_path(const EFI_LOADED_IMAGE_PROTOCOL& /*image*/,
                                       uint32_t* address, uint32_t* size,
                                       uint32_t /*soft_max_address*/, uint32_t hard_max_address) {
  if (address == nullptr || size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_LOAD_FILE2_PROTOCOL* provider = nullptr;
  const EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  EFI_STATUS status = find_provider(&provider, &path);
  if (status == EFI_NOT_FOUND) {
    *address = 0;
    *size = 0;
    return EFI_SUCCESS;
  }
  if (failed(status)) {
    return status;
  }

  UINTN needed = 0;
  if (provider->LoadFile(provider, path, false, &needed, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return EFI_LOAD_ERROR;
  }
  uint32_t pages = 0;
  if (status = alloc_pages_below(needed, &pages, hard_max_address); failed(status)) {
    return status;
  }
  UINTN loaded = needed;
  if (failed(provider->LoadFile(provider, path, false, &loaded, pointer_at(pages))) ||
      loaded > needed) {
    free_page_span(needed, pages);
    return EFI_LOAD_ERROR;
  }

  *address = pages;
  *size = loaded;
  log_info("Loaded initrd from VORIX_EFI_INITRD_MEDIA_GUID device path\n");
  return EFI_SUCCESS;
}
