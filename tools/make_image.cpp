// make-image KERNEL PAYLOAD ZERO_FILL OUT, the first three empty if the user gave none.
#include <charconv>
#include <stdexcept>

#include "tools/image_builder.h"
#include "tools/tool_main.h"

namespace {

// Takes decimal, or hexadecimal after 0x: "0x1000" is 4096. An empty text means 0, while "12k",
// "-1" and a bare "0x" are refused.
uint64_t parse_zero_fill(const std::string& text) {
  const bool is_hex = text.starts_with("0x") || text.starts_with("0X");
  const char* end = text.data() + text.size();
  uint64_t bytes = 0;
  // from_chars() does not accept the prefix itself, so it is skipped.
  const auto result = std::from_chars(text.data() + (is_hex ? 2 : 0), end, bytes, is_hex ? 16 : 10);
  if (!text.empty() && (result.ec != std::errc() || result.ptr != end)) {
    throw std::runtime_error("ZERO_FILL=" + text + " is not a number of bytes");
  }
  return bytes;
}

Bytes choose_payload(const std::string& kernel, const std::string& payload) {
  if (!kernel.empty() && !payload.empty()) {
    throw std::runtime_error("give either KERNEL or PAYLOAD, not both");
  }
  if (!payload.empty()) {
    // Passed on as it is; check_payload() judges it later.
    return read_input_file(payload);
  }
  const Bytes bytes = kernel.empty() ? demo_kernel() : read_input_file(kernel);
  std::cout << "Compressing " << (kernel.empty() ? "the demo kernel" : kernel) << '\n';
  return make_payload(bytes);
}

bool holds_our_symbols(const fs::path& path) {
  try {
    // Fails for whatever is not such an ELF file, and address_of() for one without these symbols.
    // Either way the file is not taken for ours.
    const ElfFile elf(path);
    return elf.address_of("uefi_handover_entry") < elf.address_of("payload_size_word");
  } catch (const std::exception&) {
    return false;
  }
}

void check_output(const std::string& out, const fs::path& input) {
  if (out.starts_with('~')) {
    throw std::runtime_error("the shell left the ~ in OUT=" + out + ": use $HOME in its place");
  }
  // Two files get written, so both paths must pass the same tests.
  const fs::path symbols = out + ".elf";
  for (const fs::path& path : {fs::path(out), symbols}) {
    // A path that does not exist yet is fine. One that ends in a slash has no file name.
    if (!path.has_filename() || (fs::exists(path) && !fs::is_regular_file(path))) {
      throw std::runtime_error("cannot write " + path.string() + ": it is not a regular file");
    }
    // Compares the files themselves, so a link or another spelling of the input's path is caught
    // too.
    if (fs::exists(path) && fs::exists(input) && fs::equivalent(path, input)) {
      throw std::runtime_error("writing " + path.string() + " would destroy the input");
    }
  }
  // Symbols from an earlier run may be replaced, but not a stranger's file that happens to have
  // this name.
  if (fs::exists(symbols) && !holds_our_symbols(symbols)) {
    throw std::runtime_error("the image's symbols would replace " + symbols.string() +
                             ", which make image did not write: move it, or choose another OUT");
  }
}

void make_image(const Arguments& arguments) {
  const uint64_t zero_fill = parse_zero_fill(arguments[2]);
  const std::string& out = arguments[3];
  // Comes before the slow work, so a bad OUT is reported at once.
  check_output(out, arguments[0].empty() ? arguments[1] : arguments[0]);
  const Bytes payload = choose_payload(arguments[0], arguments[1]);
  const uint32_t kernel_size = check_payload(payload, zero_fill);

  // The cast loses nothing: check_payload() has refused a fill beyond the kernel's room.
  const BootImage image(payload, static_cast<uint32_t>(zero_fill));
  // Both files are replaced only after the image has been built and checked. OUT goes last, so a
  // failure here leaves the old image in place.
  replace_file(out + ".elf", read_file(image.elf_path()));
  replace_file(out, image.bytes());
  const bool is_demo = arguments[0].empty() && arguments[1].empty();
  std::cout << "Wrote " << out << ": " << image.bytes().size() << " bytes, with "
            << (is_demo ? "the demo kernel" : "a kernel") << " of " << kernel_size << " bytes\n";
}

}  // namespace

int main(int argc, char** argv) { return run_tool(argc, argv, 4, make_image); }
