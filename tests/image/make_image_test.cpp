// `make image`, as a user runs it.
#include "tests/support/fixtures.h"

namespace {

constexpr uint32_t kernel_room = 0x1FFB000;

class MakeImage : public testing::Test {
 protected:
  // Returns what make said if it failed, else nothing.
  std::string make(const Arguments& settings) {
    const Arguments command = {"env", "-u", "MAKEFLAGS", "make", "image", "OUT=" + out.string()};
    Process process(command + settings, source_dir());
    return process.finish() ? "" : process.console().transcript();
  }

  std::string setting(const std::string& name, const Bytes& contents) {
    return name + "=" + directory.put(std::to_string(++files), contents).string();
  }

  const ScratchDir directory;
  const fs::path out = directory / "new folder/it's $out.img";
  const Bytes kernel = code_like_bytes(1000);
  const Bytes stream = compress(kernel, {"--check=crc32", "--arm", "--lzma2=dict=32MiB"});
  int files = 0;
};

TEST_F(MakeImage, TheImageFollowsItsInputsAndNothingElse) {
  const fs::path path = directory.put("a \"kernel\" $(x);.bin", kernel);
  const auto written = fs::last_write_time(path);
  const std::string by_relative_path = "KERNEL=" + fs::relative(path, source_dir()).string();
  ASSERT_EQ(make({by_relative_path}), "");
  const Bytes first = read_file(out);
  EXPECT_GT(ElfFile(out.string() + ".elf").address_of("emit_text"), 0);

  ASSERT_EQ(make({setting("PAYLOAD", stream + le32(1000))}), "");
  EXPECT_TRUE(read_file(out) == first);

  ASSERT_EQ(make({by_relative_path, "ZERO_FILL=" + hex(kernel_room - 1000)}), "");
  EXPECT_TRUE(read_file(out) == BootImage(stream + le32(1000), kernel_room - 1000).bytes());

  write_file(path, random_bytes(1000));
  fs::last_write_time(path, written);
  ASSERT_EQ(make({by_relative_path}), "");
  EXPECT_FALSE(read_file(out) == first);
}

TEST_F(MakeImage, AMistakeIsExplainedAndLeavesTheOldImage) {
  const Bytes too_large(kernel_room + 1, 0);
  const Bytes elf = read_file(target_build_dir() / "demo_kernel.elf");
  const auto out_beside = [&](const std::string& name, const Bytes& symbols) {
    return "OUT=" + directory.put(name + ".elf", symbols).replace_extension().string();
  };
  const std::pair<Arguments, const char*> cases[] = {
      {{"KERNEL="}, "KERNEL= has no value"},
      {{"PAYLOAD="}, "PAYLOAD= has no value"},
      {{"OUT="}, "OUT= has no value"},
      {{"boot", setting("KERNEL", kernel)}, "make boot takes no KERNEL"},
      {{"boot", setting("PAYLOAD", stream + le32(1000))}, "make boot takes no PAYLOAD"},
      {{setting("KERNEL", elf)}, "objcopy -O binary"},
      {{setting("PAYLOAD", compress(elf, {"--check=none"}) + le32(elf.size()))},
       "objcopy -O binary"},
      {{setting("KERNEL", stream)}, "give it as PAYLOAD="},
      {{out_beside("kernel", elf)}, "kernel.elf, which make image did not write"},
      {{out_beside("cut", slice(elf, 0, elf.size() - 1))}, "did not write"},
      {{"OUT=~/x.img"}, "$HOME"},
      {{"OUT=/proc/x.img"}, "cannot write /proc/x.img.elf: "},
      {{"KERNEL=no-such-file"}, "cannot read no-such-file"},
      {{"KERNEL=" + out.string()}, "would destroy the input"},
      {{"OUT=" + directory.path().string()}, "not a regular file"},
      {{"KERNEL=tests"}, "cannot read tests"},
      {{setting("KERNEL", {})}, "is empty"},
      {{setting("PAYLOAD", {})}, "is empty"},
      {{setting("KERNEL", kernel), setting("PAYLOAD", stream)}, "not both"},
      {{setting("PAYLOAD", kernel)}, "not an xz stream"},
      {{setting("PAYLOAD", compress(kernel, {}) + le32(1000))}, "--check=crc32"},
      {{setting("PAYLOAD", slice(stream, 0, 100) + le32(1000))}, "corrupt or truncated"},
      {{setting("PAYLOAD", stream)}, "size word"},
      {{setting("PAYLOAD", stream + le32(999))}, "size word is 999 but it decodes to 1000"},
      {{setting("PAYLOAD", stream + le32(1001))}, "size word is 1001 but it decodes to 1000"},
      {{setting("KERNEL", too_large)}, "too large"},
      {{setting("PAYLOAD", compress(too_large, {"--check=none", "-0"}) + le32(kernel_room + 1))},
       "too large"},
      {{setting("KERNEL", kernel), "ZERO_FILL=" + std::to_string(kernel_room - 999)}, "too large"},
      {{"ZERO_FILL=0x100000000"}, "too large"},
      {{"ZERO_FILL=4k"}, "not a number"},
  };
  replace_file(out, bytes_of("old"));
  for (const auto& [settings, complaint] : cases) {
    EXPECT_THAT(make(settings), HasSubstr(complaint)) << settings[0];
    EXPECT_EQ(read_file(out), bytes_of("old"));
  }
  EXPECT_TRUE(read_file(directory / "kernel.elf") == elf);
  EXPECT_FALSE(fs::exists(directory / "kernel"));
}

}  // namespace
