/*
 * Turns small descriptions into the bytes that tests need: little-endian words, repeatable noise,
 * device trees and one linked image. Randomness comes from generators with fixed seeds, so a
 * failing test can be run again on the same data. Trees are compiled by dtc in a scratch folder
 * and read back before that folder goes.
 */
#include "tests/support/fixtures.h"

#include <libfdt.h>

#include <random>

Bytes le16(uint16_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

Bytes le32(uint32_t value) { return le16(value) + le16(value >> 16); }

Bytes le_words(std::initializer_list<uint32_t> values) {
  Bytes bytes;
  for (const uint32_t value : values) {
    append(bytes, le32(value));
  }
  return bytes;
}

Bytes slice(const Bytes& bytes, size_t offset, size_t size) {
  const auto part = std::span(bytes).subspan(offset, size);
  return {part.begin(), part.end()};
}

Bytes random_bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  std::generate(bytes.begin(), bytes.end(), random);
  return bytes;
}

Bytes code_like_bytes(size_t size) {
  std::mt19937 random(size);
  // The copies below reach back, and `random() % reach` needs a `reach` above zero.
  Bytes bytes = random_bytes(16);
  while (bytes.size() < size) {
    const uint32_t kind = random() % 8;
    if (kind == 0) {
      append(bytes, le32(0xEB000000 | random() >> 8));
    } else if (kind < 4) {
      // An LDR with both registers from r0 to r3 and an offset up to 31: just 512 different words,
      // so they recur.
      append(bytes, le32(0xE5900000 | (random() & 0x0003301F)));
    } else {
      const size_t reach = kind < 7 ? std::min<size_t>(bytes.size(), 160) : bytes.size();
      const size_t distance = 1 + random() % reach;
      for (size_t left = 4 * (1 + random() % (random() % 40 == 0 ? 80 : 4)); left > 0; --left) {
        // The distance is taken from the growing end, so a copy may overlap itself: distance 4 and
        // length 12 repeat the last word three times.
        bytes.push_back(uint8_t{bytes[bytes.size() - distance]});
      }
    }
  }
  // The last item may overshoot, and a size under 16 cuts the opening bytes.
  bytes.resize(size);
  return bytes;
}

Bytes compile_tree(const std::string& root, const std::string& preamble) {
  const ScratchDir directory;
  const std::string source = "/dts-v1/; " + preamble + " / { " + root + " };";
  run_command({"dtc", "-q", "-f", "-I", "dts", "-O", "dtb", "-o", directory / "tree.dtb",
               directory.put("tree.dts", bytes_of(source))});
  return read_file(directory / "tree.dtb");
}

Bytes tree_with_memory(uint32_t start, uint32_t size) {
  return compile_tree(R"(memory { device_type = "memory"; reg = <)" + hex(start) + " " + hex(size) +
                      ">; };");
}

Bytes with_property_length(Bytes tree, const char* node, int32_t length) {
  // libfdt counts this offset from the structure block, hence the block's own offset below. Only
  // the length field changes, not the value after it.
  const int property = fdt_first_property_offset(tree.data(), fdt_path_offset(tree.data(), node));
  fdt32_st(&tree.at(fdt_off_dt_struct(tree.data()) + property + offsetof(struct fdt_property, len)),
           length);
  return tree;
}

const BootImage& demo_image() {
  static const BootImage image(make_payload(demo_kernel()));
  return image;
}
