#include "efi/entry.h"

#include <libfdt.h>

#include <algorithm>
#include <cstring>

#include "boot/entry.h"
#include "efi/console/console.h"
#include "efi/devicetree/exit_boot.h"
#include "efi/devicetree/files.h"
#include "efi/devicetree/handover_tree.h"
#include "efi/devicetree/initrd.h"
#include "efi/firmware.h"
#include "efi/memory/kernel_region.h"
#include "efi/memory/pages.h"
#include "efi/memory/runtime_map.h"
#include "efi/options/boot_options.h"
#include "efi/options/command_line.h"
#include "efi/tables/cpu_state.h"
#include "efi/tables/framebuffer.h"
#include "efi/tables/memreserve.h"
#include "efi/tables/random_seed.h"
#include "efi/tables/secure_boot.h"
#include "efi/tables/tpm_log.h"
#include "lib/address.h"
#include "lib/align.h"
#include "lib/scope_guard.h"

namespace {

// Pages of the stub's own. A size of 0 stands for none.
struct loaded_data {
  uint32_t address = 0;
  uint32_t size = 0;
};

// A tree from a file is not signed, so any doubt about secure boot keeps it out.
EFI_STATUS load_dtb_files(const EFI_LOADED_IMAGE_PROTOCOL& image, const char* command_line,
                          loaded_data* files) {
  constexpr std::u16string_view dtb_prefix = u"dtb=";
  if (query_secure_boot_state() == secure_boot_disabled) {
    return load_files_named_by_option(image, dtb_prefix, any_address, any_address, &files->address,
                                      &files->size);
  }
  if (strstr(command_line, "dtb=") != nullptr) {
    log_error("Ignoring DTB from command line.\n");
  }
  return EFI_SUCCESS;
}

source_tree choose_source_tree(const loaded_data& dtb_files) {
  if (dtb_files.size != 0) {
    log_info("Using DTB from command line\n");
    return {.blob = pointer_at(dtb_files.address), .known_size = dtb_files.size};
  }
  source_tree tree;
  tree.blob = find_firmware_device_tree(&tree.known_size);
  if (tree.blob != nullptr) {
    log_info("Using DTB from configuration table\n");
  } else {
    log_info("Generating empty DTB\n");
  }
  return tree;
}

// The initrd must lie in the memory that the kernel maps from its start.
uint32_t initrd_limit(uint32_t kernel_image_address) {
  const uint64_t limit = uint64_t{align_down(kernel_image_address, 4 * MiB)} + uint64_t{512} * MiB;
  return static_cast<uint32_t>(std::min<uint64_t>(limit, any_address));
}

loaded_data load_initrd(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t kernel_image_address) {
  loaded_data initrd;
  if (!boot_options.opt_noinitrd &&
      failed(load_initrd_from_media_path(image, &initrd.address, &initrd.size, any_address,
                                         initrd_limit(kernel_image_address)))) {
    log_error("Failed to load initrd!\n");
  }
  return initrd;
}

// The guards run only on failure: the hand-over does not return.
EFI_STATUS boot_kernel(EFI_HANDLE image_handle, const EFI_LOADED_IMAGE_PROTOCOL& image,
                       const char* command_line) {
  log_info("Booting Vorix Kernel...\n");

  framebuffer_info* framebuffer = probe_graphics();
  const ScopeGuard release_framebuffer{[&] { drop_framebuffer_info_table(framebuffer); }};

  uint32_t kernel_image_address = 0;
  uint32_t reserve_addr = 0;
  uint32_t reserve_size = 0;
  EFI_STATUS status = reserve_kernel_region(&kernel_image_address, &reserve_addr, &reserve_size);
  if (failed(status)) {
    log_error("Failed to relocate kernel\n");
    return status;
  }
  const ScopeGuard release_kernel{[&] { free_page_span(reserve_size, reserve_addr); }};

  publish_tpm_event_log();

  loaded_data dtb_files;
  if (status = load_dtb_files(image, command_line, &dtb_files); failed(status)) {
    log_error("Failed to load device tree!\n");
    return status;
  }
  const ScopeGuard release_dtb_files{[&] { free_page_span(dtb_files.size, dtb_files.address); }};
  const source_tree source = choose_source_tree(dtb_files);

  const loaded_data initrd = load_initrd(image, kernel_image_address);
  const ScopeGuard release_initrd{[&] { free_page_span(initrd.size, initrd.address); }};

  ignore(publish_random_seed());
  settle_runtime_map_settings();
  publish_memreserve_table();

  uint32_t tree = 0;
  status = prepare_tree_and_leave_boot_services(image_handle, &tree, initrd.address, initrd.size,
                                                command_line, source);
  if (failed(status)) {
    log_error("Failed to update FDT and exit boot services\n");
    return status;
  }

  record_exit_cpu_state();
  uefi_handover_entry(kernel_image_address, tree, fdt_totalsize(pointer_at(tree)));
}

}  // namespace

EFI_STATUS firmware_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  firmware_system_table = system_table;
  if (system_table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE) {
    return EFI_INVALID_PARAMETER;
  }
  bind_stack_guard();

  if (const EFI_STATUS status = check_cpu_and_record_state(); failed(status)) {
    return status;
  }

  EFI_LOADED_IMAGE_PROTOCOL* image = nullptr;
  if (const EFI_STATUS status = handle_protocol(image_handle, &image); failed(status)) {
    log_error("Failed to get loaded image protocol\n");
    return status;
  }

  int32_t command_line_size = 0;
  char* command_line = build_command_line(*image, &command_line_size);
  if (command_line == nullptr) {
    log_error("getting command line via LOADED_IMAGE_PROTOCOL\n");
    return EFI_OUT_OF_RESOURCES;
  }
  const ScopeGuard release_command_line{[&] { free_pool(command_line); }};

  if (const EFI_STATUS status = scan_boot_options(command_line); failed(status)) {
    log_error("Failed to parse options\n");
    return status;
  }

  return boot_kernel(image_handle, *image, command_line);
}
