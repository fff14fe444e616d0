// bench KERNEL: counts the instructions from the image's entry to the kernel's first.
#include <iomanip>

#include "image/layout.h"
#include "tools/image_builder.h"
#include "tools/qemu.h"
#include "tools/tool_main.h"

namespace {

// Where QEMU puts the image, and so the address of its first instruction.
constexpr uint32_t qemu_load_address = virt_ram_start + 0x10000;

// Real ARM code in bulk, behind something that can be started.
Bytes default_kernel() {
  // The demo kernel must come first, because the boot enters at the first byte.
  Bytes kernel = demo_kernel();
  append(kernel, read_file(u_boot_path));
  return kernel;
}

uint64_t count_boot_instructions(const BootImage& image) {
  // With icount, virtual time advances by executed instructions, so the speed of the host does not
  // matter.
  Qemu machine({"-kernel", image.path(), "-icount", "shift=0,sleep=off"});
  machine.run_to(qemu_load_address);
  // Whatever ran before the image was entered is in this count, and the subtraction below takes it
  // out.
  const uint64_t at_entry = machine.instruction_count();
  machine.run_to(virt_ram_start + kernel_offset);
  return machine.instruction_count() - at_entry;
}

void bench(const Arguments& arguments) {
  // An empty argument stands for the default kernel. A named file must not be empty, which also
  // keeps the division at the end away from zero.
  const Bytes kernel = arguments[0].empty() ? default_kernel() : read_input_file(arguments[0]);
  std::cout << "Compressing and booting a kernel of " << kernel.size() << " bytes\n";
  const Bytes payload = make_payload(kernel);
  const BootImage image(payload);
  const uint64_t instructions = count_boot_instructions(image);

  std::cout << "payload:      " << payload.size() << " bytes\n"
            << "program:      " << image["payload_start"] - image["boot_entry"] << " bytes\n"
            << "instructions: " << instructions << '\n'
            << "instructions per kernel byte: " << std::fixed << std::setprecision(2)
            << static_cast<double>(instructions) / static_cast<double>(kernel.size()) << '\n';
}

}  // namespace

int main(int argc, char** argv) { return run_tool(argc, argv, 1, bench); }
