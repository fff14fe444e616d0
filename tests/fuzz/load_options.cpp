// Raw load options, through everything that reads them. The fake firmware aborts on any misuse.
#include <cstdlib>
#include <cstring>

#include "efi/devicetree/files.h"
#include "efi/memory/pages.h"
#include "efi/options/boot_options.h"
#include "efi/options/command_line.h"
#include "efi/tables/framebuffer.h"
#include "tests/support/fake_firmware.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeFirmware firmware;
  firmware.set_raw_load_options({data, size});
  firmware.files[u"a.dtb"] = {Bytes(100, 1)};
  firmware.displays.push_back({.modes = {direct_mode(640, 480), direct_mode(800, 600)}});

  int32_t line_size = 0;
  const char* line = build_command_line(firmware.image, &line_size);
  if (line_size > 1024 || strnlen(line, line_size) == static_cast<size_t>(line_size) ||
      failed(scan_boot_options(line))) {
    abort();
  }
  probe_graphics();

  uint32_t address = 0;
  uint32_t total = 0;
  ignore(load_files_named_by_option(firmware.image, u"dtb=", any_address, any_address, &address,
                                    &total));
  return 0;
}
