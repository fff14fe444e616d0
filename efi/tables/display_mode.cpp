#include "efi/tables/display_mode.h"

#include <bit>
#include <utility>

#include "efi/console/console.h"
#include "efi/console/keyboard.h"
#include "efi/firmware.h"
#include "efi/options/display_request.h"

namespace {

constexpr uint32_t key_wait_us = 10'000'000;

bool query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, uint32_t number, mode_info* mode) {
  UINTN size = 0;
  mode_info* answer = nullptr;
  if (failed(gop->QueryMode(gop, number, &size, &answer))) {
    return false;
  }
  *mode = *answer;
  free_pool(answer);
  return true;
}

// Fails for the current mode and for one that cannot be switched to.
bool query_alternative(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, uint32_t number, mode_info* mode) {
  return number != gop->Mode->Mode && query_mode(gop, number, mode) && usable_mode(*mode);
}

uint32_t choose_by_number(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  const uint32_t number = display_request.mode_or_width;
  if (number == gop->Mode->Mode) {
    return number;
  }
  if (number >= gop->Mode->MaxMode) {
    log_error("Requested mode is invalid\n");
  } else if (mode_info mode; !query_mode(gop, number, &mode)) {
    log_error("Couldn't get mode information\n");
  } else if (!usable_mode(mode)) {
    log_error("Invalid PixelFormat\n");
  } else {
    return number;
  }
  return gop->Mode->Mode;
}

bool has_requested_resolution(const mode_info& mode) {
  const display_request_record& request = display_request;
  return mode.HorizontalResolution == request.mode_or_width &&
         mode.VerticalResolution == request.req_height &&
         (request.pixel_order == any_pixel_order || request.pixel_order == mode.PixelFormat) &&
         (request.req_depth == any_depth || request.req_depth == mode_pixel_depth(mode));
}

uint32_t choose_by_resolution(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  if (has_requested_resolution(*gop->Mode->Info)) {
    return gop->Mode->Mode;
  }
  for (uint32_t number = 0; number < gop->Mode->MaxMode; ++number) {
    if (mode_info mode; query_alternative(gop, number, &mode) && has_requested_resolution(mode)) {
      return number;
    }
  }
  log_error("Couldn't find requested mode\n");
  return gop->Mode->Mode;
}

std::pair<uint32_t, uint8_t> area_then_depth(const mode_info& mode) {
  return {mode.HorizontalResolution * mode.VerticalResolution, mode_pixel_depth(mode)};
}

uint32_t choose_largest(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  uint32_t best_number = gop->Mode->Mode;
  auto best = area_then_depth(*gop->Mode->Info);
  for (uint32_t number = 0; number < gop->Mode->MaxMode; ++number) {
    if (mode_info mode; query_alternative(gop, number, &mode) && area_then_depth(mode) > best) {
      best = area_then_depth(mode);
      best_number = number;
    }
  }
  return best_number;
}

const char* format_name(EFI_GRAPHICS_PIXEL_FORMAT format) {
  switch (format) {
    case PixelRedGreenBlueReserved8BitPerColor:
      return "rgb";
    case PixelBlueGreenRedReserved8BitPerColor:
      return "bgr";
    case PixelBitMask:
      return "";  // the depth stands in its place
    case PixelBltOnly:
      return "blt";
  }
  return "xxx";
}

void list_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  log_message("Available graphics modes are 0-%u\n", gop->Mode->MaxMode - 1);
  console_write_utf8("  * = current mode\n  - = unusable mode\n");
  for (uint32_t number = 0; number < gop->Mode->MaxMode; ++number) {
    if (mode_info mode; query_mode(gop, number, &mode)) {
      log_message("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", number,
                  number == gop->Mode->Mode ? '*' : ' ', usable_mode(mode) ? ' ' : '-',
                  mode.HorizontalResolution, mode.VerticalResolution, format_name(mode.PixelFormat),
                  mode.PixelFormat == PixelBitMask ? mode_pixel_depth(mode) : 0);
    }
  }

  console_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");
  EFI_INPUT_KEY key;
  if (const EFI_STATUS status = await_keypress(key_wait_us, &key);
      failed(status) && status != EFI_TIMEOUT) {
    log_error("Unable to read key, continuing in 10 seconds\n");
    ignore(boot_services().Stall(key_wait_us));
  }
}

void switch_to(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, uint32_t number) {
  if (number != gop->Mode->Mode && failed(gop->SetMode(gop, number))) {
    log_error("Failed to set requested mode\n");
  }
}

}  // namespace

void mask_shift_and_width(uint32_t mask, uint8_t* shift, uint8_t* width) {
  *shift = static_cast<uint8_t>(mask != 0 ? std::countr_zero(mask) : 0);
  *width = static_cast<uint8_t>(std::bit_width(mask) - *shift);
}

uint8_t mode_pixel_depth(const mode_info& mode) {
  if (mode.PixelFormat != PixelBitMask) {
    return 32;
  }
  const EFI_PIXEL_BITMASK& masks = mode.PixelInformation;
  uint8_t shift = 0;
  uint8_t depth = 0;
  mask_shift_and_width(masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask,
                       &shift, &depth);
  return depth;
}

void apply_display_request(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  switch (display_request.request_kind) {
    case display_none:
      return;
    case display_by_mode:
      return switch_to(gop, choose_by_number(gop));
    case display_by_resolution:
      return switch_to(gop, choose_by_resolution(gop));
    case display_auto:
      return switch_to(gop, choose_largest(gop));
    case display_list:
      return list_modes(gop);
  }
}
