/*
 * Checks how confirm_ram_base weighs a guessed start of RAM against the memory nodes of a device
 * tree. Trees are compiled from short source texts or patched afterwards, and each call passes the
 * same guess, so a result equal to it means the guess was confirmed or the tree gave nothing
 * usable. A region that contains the guess confirms it; otherwise the lowest usable region counts,
 * rounded up to 2 MiB.
 */
#include "boot/ram_base.h"

#include <libfdt.h>

#include "tests/support/fixtures.h"

namespace {

constexpr uint32_t guess = 0x78000000;

std::string cells(int address, int size) {
  return "#address-cells = <" + std::to_string(address) + ">; #size-cells = <" +
         std::to_string(size) + ">;";
}

std::string memory(const std::string& properties, const std::string& name = "memory") {
  return name + R"( { device_type = "memory"; )" + properties + " };";
}

// A start of 0x80100000 becomes 0x80200000, while rounding 0xFFE00001 up would wrap, so that
// region is dropped. Empty regions, incomplete trailing entries and regions above 4 GiB are passed
// over: with two address cells, <1 0x70000000> would seem to hold the guess if its upper cell were
// ignored. Nodes count by device_type, not by name, and at any depth.
TEST(RamBase, FollowsTheMemoryNodes) {
  const std::string above = "reg = <0x80000000 0x1000000>;";
  const std::string around = "reg = <0x70000000 0x10000000>;";
  // Without cell counts at the root, one cell each is assumed, also when the property has the
  // wrong size. A usable-memory property replaces reg even when it is empty, which is why node a
  // then contributes nothing.
  const struct {
    std::string root;
    uint32_t expected;
  } cases[] = {
      {"", guess},
      {memory(around), guess},
      {memory(above), 0x80000000},
      {memory("reg = <0x78000000 1>;"), guess},
      {memory("reg = <0x70000000 0x8000000>;"), 0x70000000},  // ends just short of the guess
      {memory("reg = <0x40000000 0xC0000000>;"), guess},      // ends at 4 GiB
      {memory("reg = <0 0x1000000>;"), 0},
      {memory("reg = <0x80100000 0x1000000>;"), 0x80200000},
      {memory("reg = <0xFFE00000 0x1000>;"), 0xFFE00000},
      {memory("reg = <0xFFE00001 0x1000>;"), guess},  // would round up to 0
      {memory("reg = <0x90000000 1  0x10000000 0  0x80000000 1>;"), 0x80000000},
      {memory("reg = <0x80000000 1  0x10000000>, [00 01];"), 0x80000000},
      {cells(2, 2) + memory("reg = <0 0x80000000 0 0x1000>;"), 0x80000000},
      {cells(2, 2) + memory("reg = <0 0x40000000 1 0>;"), guess},
      {cells(2, 1) + memory("reg = <1 0x70000000 0x10000000  0 0x90000000 1>;"), 0x90000000},
      {cells(3, 1) + memory("reg = <0 0 0x80000000 1>;"), guess},
      {cells(1, 0) + memory(above), guess},
      {"#address-cells = [00 02];" + memory(above), 0x80000000},
      {memory(around + "vorix,usable-memory = <0xA0000000 1>;"), 0xA0000000},
      {memory(around + "vorix,usable-memory;", "a") + memory(above, "b"), 0x80000000},
      {memory("reg = <0 1>;") + "bus { " + memory(around) + " };", guess},
      {"memory { reg = <0 1>; }; other { device_type = \"memory2\"; reg = <0 1>; };", guess},
  };
  for (const auto& [root, expected] : cases) {
    EXPECT_EQ(confirm_ram_base(guess, compile_tree(root).data()), expected) << root;
  }
}

TEST(RamBase, KeepsTheGuessWithoutAUsableTree) {
  // An ATAG list, the other form in which a boot loader may pass its parameters, lacks the magic
  // number of a device tree.
  const Bytes tag_list = le_words({2, 0x54410001, 0, 0});
  // The tree itself is good and would give 0x80000000, but four bytes in front take it off the
  // 8-byte boundary that libfdt demands.
  const Bytes misaligned = Bytes(4) + tree_with_memory(0x80000000, 1);
  EXPECT_EQ(confirm_ram_base(guess, nullptr), guess);
  EXPECT_EQ(confirm_ram_base(guess, tag_list.data()), guess);
  EXPECT_EQ(confirm_ram_base(guess, misaligned.data() + 4), guess);
}

TEST(RamBase, ReadsATreeOfVersion16WhichDeclaresNoStructureSize) {
  Bytes tree = tree_with_memory(0x80000000, 1);
  fdt_set_version(tree.data(), 16);
  // The field exists only from version 17 on. A reader that believed the 0 would see an empty
  // tree.
  fdt_set_size_dt_struct(tree.data(), 0);
  EXPECT_EQ(confirm_ram_base(guess, tree.data()), 0x80000000);
}

// One leads libfdt back to the property itself; the other it passes on as it is.
TEST(RamBase, IsNotMisledByANegativePropertyLength) {
  const Bytes tree =
      compile_tree(R"(a { reg; device_type = "memory"; };)" + memory("reg = <0x80000000 1>;", "b"));
  // Tag, length and name offset take 12 bytes, so a length of -12 puts the next tag at the start
  // of the same property. The walk must end instead of looping, and the whole tree is given up.
  EXPECT_EQ(confirm_ram_base(guess, with_property_length(tree, "/a", -12).data()), guess);
  // Here only node a is passed over, and b still supplies the base.
  EXPECT_EQ(confirm_ram_base(guess, with_property_length(tree, "/a", -1).data()), 0x80000000);
}

}  // namespace
