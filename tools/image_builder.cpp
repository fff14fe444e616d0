/*
 * Takes a kernel through compression, checking and linking to a finished boot image.
 * make_payload() compresses and adds the size word; check_payload() decodes the result with the
 * decoder that the image itself uses; BootImage assembles, links and converts it in a scratch
 * folder, then checks the outcome. The size limit is the same throughout: the kernel, with any
 * zero fill, must end within the UEFI reservation. The decoder works on global arena variables, so
 * two decodes must not run at once.
 */
#include "tools/image_builder.h"

#include <elf.h>

#include <stdexcept>

#include "decoder/arena.h"
#include "decoder/crc32.h"
#include "decoder/xz_stream.h"
#include "image/layout.h"
#include "image/payload.h"
#include "lib/bytes.h"
#include "tools/image_check.h"

namespace {

// From where the kernel is placed to the end of the reservation.
constexpr uint32_t kernel_room = kernel_reserve_offset + kernel_reserve_size - kernel_offset;
// The 7 is written as \x37 because "\xFD7" would be read as one escape. The format's sixth byte, a
// zero, is left out.
constexpr std::string_view xz_magic = "\xFD\x37zXZ";

[[noreturn]] void refuse_as_too_large(const std::string& what) {
  throw std::runtime_error(what + " is too large: the UEFI reservation has room for " +
                           std::to_string(kernel_room) + " (" + hex(kernel_room) + ") bytes");
}

// The image would jump into the file's header, and hang.
void check_kernel_is_raw(const Bytes& kernel) {
  if (starts_with(kernel, ELFMAG)) {
    throw std::runtime_error(
        "the kernel is an ELF file: make a raw binary of it with "
        "'arm-none-eabi-objcopy -O binary'");
  }
  if (starts_with(kernel, xz_magic)) {
    throw std::runtime_error(
        "the kernel is an xz file: decompress it, or append the size word (its decoded size as 32 "
        "bits, little-endian) and give it as PAYLOAD=");
  }
}

// Runs the image's own decoder.
Bytes decode(const Bytes& payload) {
  // The decoder's globals need setting up before it is created: the arena's bounds, its position
  // and the CRC table. They point into this local buffer, so they hold only until the function
  // returns.
  Bytes arena(arena_size);
  arena_start = reinterpret_cast<uintptr_t>(arena.data());
  arena_end = arena_start + arena.size();
  arena_next = 0;
  crc_byte_table_build();

  // Exactly as large as the limit, so a kernel that would outgrow the reservation runs out of
  // output here.
  Bytes kernel(kernel_room);
  unpack_io io{payload.data(), 0, static_cast<uint32_t>(payload.size()),
               kernel.data(),  0, kernel_room};
  xz_stream_state* decoder = xz_decoder_create();
  const xz_result result = advance_xz_stream(*decoder, io);
  xz_decoder_release(decoder);

  switch (result) {
    case xzres_done:
      kernel.resize(io.output_cursor);
      return kernel;
    // The whole payload was offered as input, so a stall is taken as a lack of room for output.
    // The call does not return, so no case falls through.
    case xzres_stalled:
      refuse_as_too_large("the kernel in the payload");
    case xzres_not_xz:
      throw std::runtime_error("the payload is not an xz stream; for a raw kernel use KERNEL=");
    case xzres_unsupported:
      throw std::runtime_error(
          "the payload uses xz settings that the image does not support, such as xz's default "
          "check, CRC64: compress with 'xz --check=crc32 --arm --lzma2=dict=32MiB'");
    default:
      throw std::runtime_error("the payload's xz stream is corrupt or truncated");
  }
}

Arguments program_libraries() {
  Arguments libraries;
  for (const std::string name : {"boot", "unpack", "efi", "lib"}) {
    // The order is free, since the linker gets these as a group.
    libraries.push_back(target_build_dir() / ("libvorix_" + name + ".a"));
  }
  libraries.emplace_back(TARGET_LIBFDT_DIR "/usr/lib/arm-linux-gnueabi/libfdt.a");
  return libraries;
}

}  // namespace

Bytes demo_kernel() { return read_file(target_build_dir() / "demo_kernel.bin"); }

Bytes compress(const Bytes& data, const Arguments& options) {
  // The user's own defaults and number of cores must not change the bytes.
  const Arguments xz = {"env", "-u", "XZ_OPT", "-u", "XZ_DEFAULTS", "xz", "--threads=1"};
  const ScratchDir directory;
  // The explicit suffix settles the name of the output, whatever format the options choose.
  run_command(xz + options + Arguments{"--suffix=.xz", directory.put("data", data)});
  return read_file(directory / "data.xz");
}

Bytes make_payload(const Bytes& kernel) {
  check_kernel_is_raw(kernel);
  // Tested before compressing, which also means that the size fits the 32-bit word below.
  if (kernel.size() > kernel_room) {
    refuse_as_too_large("the kernel, at " + std::to_string(kernel.size()) + " bytes,");
  }
  // Settings that the image's decoder supports. The ARM filter rewrites the relative targets of BL
  // as absolute ones, so calls to one function look alike and compress better.
  Bytes payload = compress(kernel, {"--check=crc32", "--arm", "--lzma2=dict=32MiB"});
  uint8_t size_word[size_word_bytes];
  // A kernel of 0x12345 bytes ends the payload with 45 23 01 00.
  store_le(size_word, static_cast<uint32_t>(kernel.size()));
  append(payload, size_word);
  return payload;
}

uint32_t check_payload(const Bytes& payload, uint64_t zero_fill) {
  const Bytes kernel = decode(payload);
  check_kernel_is_raw(kernel);
  const auto size = static_cast<uint32_t>(kernel.size());
  // decode() has accepted a stream by now, so the payload is longer than this word. If the word
  // was never appended, this reads the end of the xz footer, 00 01 59 5A with CRC32, and the
  // comparison fails.
  const auto size_word = load_le<uint32_t>(&payload[payload.size() - size_word_bytes]);
  if (size_word != size) {
    throw std::runtime_error("the payload's size word is " + std::to_string(size_word) +
                             " but it decodes to " + std::to_string(size) +
                             " bytes: a payload is one xz stream, not several, followed by its "
                             "decoded size as 32 bits, little-endian");
  }
  if (size == 0) {
    throw std::runtime_error("the kernel in the payload is empty");
  }
  // `size` is at most `kernel_room`, so the subtraction cannot wrap, while `size + zero_fill`
  // could with a huge 64-bit fill. Passing this also means that the fill fits in 32 bits.
  if (zero_fill > kernel_room - size) {
    refuse_as_too_large("the kernel of " + std::to_string(size) + " bytes with a ZERO_FILL of " +
                        std::to_string(zero_fill));
  }
  return size;
}

BootImage::BootImage(const Bytes& payload, uint32_t zero_fill,
                     const Arguments& extra_link_arguments) {
  write_file(directory_ / "payload.bin", payload);
  // Runs in the scratch folder, where payload.bin has just been written.
  run_command({"arm-none-eabi-as", "-o", "payload.o", source_dir() / "image/payload.S"},
              directory_.path());

  // --emit-relocs keeps the relocations in the linked file, and the check at the end reads them.
  // --fatal-warnings stops the build at anything the linker merely warns about.
  const Arguments linker = {"arm-none-eabi-ld",
                            "--script=" + (source_dir() / "image/image.ld").string(),
                            "--defsym=payload_zero_fill_size=" + hex(zero_fill),
                            "--output=" + elf_path().string(),
                            "--gc-sections",
                            "--emit-relocs",
                            "--fatal-warnings",
                            "-znoexecstack",
                            "payload.o"};
  // Within a group the linker searches the libraries again until nothing new resolves, so they may
  // refer to each other in circles.
  run_command(linker + extra_link_arguments + Arguments{"--start-group"} + program_libraries() +
                  Arguments{"--end-group"},
              directory_.path());
  run_command({"arm-none-eabi-objcopy", "-O", "binary", elf_path(), path()});

  bytes_ = read_file(path());
  elf_ = std::make_unique<ElfFile>(elf_path());
  // A throw from here leaves no object behind, and the scratch folder is removed with the members
  // already built.
  check_image(*elf_, bytes_);
}
