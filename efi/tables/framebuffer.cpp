#include "efi/tables/framebuffer.h"

#include "efi/firmware.h"
#include "efi/tables/display_mode.h"
#include "lib/scope_guard.h"

namespace {

constexpr uint8_t display_kind_uefi = 0x70;
constexpr uint32_t fb_flag_always = 0x1;
constexpr uint32_t fb_flag_above_4gib = 0x2;

bool is_console_device(EFI_HANDLE handle) {
  void* unused = nullptr;
  return !failed(boot_services().HandleProtocol(handle, &EFI_CONSOLE_OUT_DEVICE_GUID, &unused));
}

// The first usable output that shows the console, else the first usable one.
EFI_GRAPHICS_OUTPUT_PROTOCOL* choose_output(std::span<EFI_HANDLE> handles) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* first_usable = nullptr;
  for (EFI_HANDLE handle : handles) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = nullptr;
    if (failed(handle_protocol(handle, &gop)) || !usable_mode(*gop->Mode->Info)) {
      continue;
    }
    if (is_console_device(handle)) {
      return gop;
    }
    if (first_usable == nullptr) {
      first_usable = gop;
    }
  }
  return first_usable;
}

EFI_PIXEL_BITMASK channel_masks(const mode_info& mode) {
  switch (mode.PixelFormat) {
    case PixelBitMask:
      return mode.PixelInformation;
    case PixelRedGreenBlueReserved8BitPerColor:
      return {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    default:
      return {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  }
}

void describe_mode(framebuffer_info& fb, const mode_info& mode, uint64_t address) {
  fb.display_kind = display_kind_uefi;
  fb.width_px = static_cast<uint16_t>(mode.HorizontalResolution);
  fb.height_px = static_cast<uint16_t>(mode.VerticalResolution);
  fb.page_count = 1;

  fb.fb_addr_lo = static_cast<uint32_t>(address);
  fb.fb_addr_hi = static_cast<uint32_t>(address >> 32);
  fb.fb_flags = fb_flag_always | (fb.fb_addr_hi != 0 ? fb_flag_above_4gib : 0);

  const EFI_PIXEL_BITMASK masks = channel_masks(mode);
  mask_shift_and_width(masks.RedMask, &fb.red_shift, &fb.red_bits);
  mask_shift_and_width(masks.GreenMask, &fb.green_shift, &fb.green_bits);
  mask_shift_and_width(masks.BlueMask, &fb.blue_shift, &fb.blue_bits);
  mask_shift_and_width(masks.ReservedMask, &fb.pad_shift, &fb.pad_bits);
  fb.bits_per_pixel = fb.red_bits + fb.green_bits + fb.blue_bits + fb.pad_bits;

  fb.stride_bytes = static_cast<uint16_t>(mode.PixelsPerScanLine * fb.bits_per_pixel / 8);
  fb.fb_bytes = uint32_t{fb.stride_bytes} * fb.height_px;
}

// Runtime data, because the kernel may read it long after it has reused the loader's memory.
framebuffer_info* create_framebuffer_info_table() {
  framebuffer_info* record = nullptr;
  if (failed(allocate_pool(EfiRuntimeServicesData, sizeof(*record), &record))) {
    return nullptr;
  }
  *record = {};
  if (failed(install_table(framebuffer_info_table_id, record))) {
    free_pool(record);
    return nullptr;
  }
  return record;
}

EFI_STATUS configure_framebuffer(framebuffer_info* record, const EFI_GUID& protocol,
                                 uint32_t handles_size) {
  EFI_HANDLE* buffer = nullptr;
  EFI_STATUS status = allocate_pool(EfiLoaderData, handles_size, &buffer);
  if (failed(status)) {
    return status;
  }
  const ScopeGuard release_buffer{[&] { free_pool(buffer); }};
  if (status = locate_handles(protocol, &handles_size, buffer); failed(status)) {
    return status;
  }

  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = choose_output(handles_in(buffer, handles_size));
  if (gop == nullptr) {
    return EFI_NOT_FOUND;
  }
  apply_display_request(gop);
  describe_mode(*record, *gop->Mode->Info, gop->Mode->FrameBufferBase);
  return EFI_SUCCESS;
}

}  // namespace

framebuffer_info* probe_graphics() {
  const EFI_GUID& protocol = EFI_GRAPHICS_OUTPUT_PROTOCOL::guid;
  uint32_t handles_size = 0;
  if (locate_handles(protocol, &handles_size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  framebuffer_info* record = create_framebuffer_info_table();
  if (record != nullptr && failed(configure_framebuffer(record, protocol, handles_size))) {
    drop_framebuffer_info_table(record);
    return nullptr;
  }
  return record;
}

void drop_framebuffer_info_table(framebuffer_info* record) {
  if (record != nullptr) {
    withdraw_table(framebuffer_info_table_id);
    free_pool(record);
  }
}
