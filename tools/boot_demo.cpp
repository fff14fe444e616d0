// boot-demo IMAGE: starts an image of the demo kernel on both roads and shows what it reports.
#include "tools/qemu.h"
#include "tools/tool_main.h"

namespace {

void boot(const std::string& title, const Arguments& arguments, std::string_view first_line) {
  std::cout << "\n== " << title << " ==\n";
  Qemu machine(arguments);
  machine.run_demo_kernel_to_its_end();
  const std::string console = machine.console();
  // Drops what the console shows before `first_line`. If that text never came, find() gives npos
  // and substr() throws, so a failed boot ends the tool with an error.
  std::cout << console.substr(console.find(first_line));
}

void boot_both_ways(const Arguments& arguments) {
  const Arguments image = {"-kernel", arguments[0], "-append", "hello from make boot"};
  boot("A plain boot loader (QEMU's own)", image, "Demo kernel");

  // Must outlive the call to boot() below, because QEMU reads the initrd from this folder.
  const ScratchDir directory;
  const Arguments initrd = {"-initrd", directory.put("initrd", bytes_of("a small initrd\n"))};
  // A framebuffer and a source of random numbers for the firmware to offer.
  const Arguments devices = {"-device", "ramfb", "-device", "virtio-rng-pci"};
  boot("UEFI firmware (EDK2)", edk2_firmware() + image + initrd + devices, "EFI stub:");
}

}  // namespace

int main(int argc, char** argv) { return run_tool(argc, argv, 1, boot_both_ways); }
