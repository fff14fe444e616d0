/*
 * Checks the path from the firmware's UTF-16 load options to the stub's settings: conversion to a
 * UTF-8 line, splitting into words, scanning for known options, and parsing display requests and
 * numbers. The scanners store their results in the globals boot_options and display_request, so a
 * case has to begin from a known state. The tables of cases mostly probe malformed or borderline
 * text, where the parsers must stop, skip or cut at an exact place.
 */
#include "efi/options/boot_options.h"
#include "efi/options/command_line.h"
#include "efi/options/display_request.h"
#include "efi/options/numbers.h"
#include "efi/options/words.h"
#include "tests/efi/stub_test.h"

namespace {

using namespace std::string_literals;

// The line has room for 1023 bytes and a terminator. When it must be cut, it ends before the last
// blank outside quotes, or is empty if there is none. Bytes are counted, not characters: 4 + 1018
// + 2 for the "é" makes 1024, one too many. U+00A0 is no place to cut, nor is U+0120, whose low
// byte equals a space. A lone surrogate becomes U+FFFD, except at the very end, where it is
// dropped.
TEST(CommandLine, IsTheLoadOptionsInUtf8CutBetweenWords) {
  const auto wide = [](size_t count) { return std::u16string(count, 'x'); };
  const auto narrow = [](size_t count) { return std::string(count, 'x'); };
  const struct {
    std::u16string options;
    std::string line;
    bool cut = false;
  } cases[] = {
      {u"", ""},
      {u"a \"b c\" é€😀", "a \"b c\" é€😀"},
      {u"quiet\nnoinitrd", "quiet"},
      {u"a\0b"s, "a"},
      {u"a\xD83D", "a"},
      {u"\xDE00\xD83Dz", "\uFFFD\uFFFDz"},
      {wide(1023), narrow(1023)},
      {wide(1023) + u" y", narrow(1023), true},
      {wide(1024), "", true},
      {u"a b\t" + wide(1018) + u"é", "a b", true},
      {u"a \"b " + wide(1100), "a", true},
      {u"a b\u00A0\u0120" + wide(1100), "a", true},
  };
  for (const auto& [options, line, cut] : cases) {
    FakeFirmware firmware;
    firmware.set_load_options(options);
    int32_t size = 0;
    EXPECT_STREQ(build_command_line(firmware.image, &size), line.c_str());
    EXPECT_EQ(size, line.size() + 1);
    EXPECT_EQ(firmware.console, cut ? error_line("Command line is too long: truncated to " +
                                                 std::to_string(line.size()) + " bytes")
                                    : "");
  }
}

TEST(CommandLine, IgnoresAnOddByteAndASizeWithoutOptions) {
  FakeFirmware firmware;
  int32_t size = 0;
  // Three bytes hold one whole UTF-16 unit; the odd last byte is ignored.
  firmware.set_raw_load_options(Bytes{'a', 0, 'b'});
  EXPECT_STREQ(build_command_line(firmware.image, &size), "a");
  firmware.image.LoadOptions = nullptr;
  firmware.image.LoadOptionsSize = 100;
  EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
}

TEST(Words, AreSplitAtBlanksOutsideQuotes) {
  // Quotes are removed only around a whole word or value; inside one they stay and merely protect
  // blanks. An equals sign at the start belongs to the name, so "=b=c" gives "=b" and "c". A
  // missing closing quote ends at the end of the line. Here the byte 0xA0 does count as a blank.
  const std::pair<std::string, const char*> cases[] = {
      {"a  b=c\td==e\xA0z", "[a][b|c][d|=e][z]"},
      {R"(a="b c" "d=e f" "g")", "[a|b c][d|e f][g]"},
      {R"(a"b c"d e=f"g h")", R"([a"b c"d][e|f"g h"])"},
      {"=a =b=c d=", "[=a][=b|c][d|]"},
      {R"(a="b c)", "[a|b c]"},
      {R"(a=")", "[a|]"},
      {R"(")", "[]"},
  };
  // The line is taken by value because the splitter needs writable text: it returns the name and
  // value as terminated strings within the line.
  for (auto [line, expected] : cases) {
    std::string words;
    for (char* position = line.data(); *position != '\0';) {
      char* name = nullptr;
      char* value = nullptr;
      position = take_next_word(position, &name, &value);
      words += "["s + name + (value != nullptr ? "|"s + value : "") + "]";
    }
    EXPECT_EQ(words, expected);
  }
}

TEST(BootOptions, TheLastWordWins) {
  // The threshold, then a letter for each flag that is set.
  const auto summary = [] {
    const boot_option_state& o = boot_options;
    return std::to_string(o.log_threshold) + (o.opt_nokaslr ? "k" : "") +
           (o.opt_noinitrd ? "i" : "") + (o.opt_nochunk ? "c" : "") + (o.opt_novamap ? "v" : "") +
           (o.opt_disable_early_pci_dma ? "p" : "") +
           (display_request.request_kind != display_none ? "d" : "");
  };
  // Names must match whole and in the same case, and "noinitrd=0" still sets its flag. Each "efi="
  // list sets nochunk and novamap afresh, so an empty one clears them but keeps
  // disable_early_pci_dma. The "no_" form wins even when it comes first in the list. A bare "--"
  // ends the scan, while "--=x" does not.
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "7"},
      {"  nokaslr noinitrd=0 \"quiet\"", "4ki"},
      {"Quiet quieter x=quiet efi video efi=debugx,xnovamap", "7"},
      {"quiet efi=debug", "10"},
      {"efi=debug quiet", "4"},
      {"efi=nochunk,,novamap,disable_early_pci_dma efi", "7cvp"},
      {"efi=nochunk,novamap,disable_early_pci_dma efi=", "7p"},
      {"efi=no_disable_early_pci_dma,disable_early_pci_dma", "7"},
      {"--=x noinitrd -- quiet", "7i"},
      {"video=efifb:auto", "7d"},
      {"video=auto video=vesafb:auto", "7"},
  };
  for (const auto& [line, expected] : cases) {
    FakeFirmware firmware;
    boot_options.opt_nokaslr = false;
    EXPECT_EQ(scan_boot_options(line), EFI_SUCCESS);
    EXPECT_EQ(summary(), expected) << (line != nullptr ? line : "");
    EXPECT_THAT(firmware.memory.pool, IsEmpty());
    EXPECT_TRUE(opt_efi_spare_clear());
  }
}

TEST(DisplayRequest, TheLastValidItemWins) {
  // Invalid items leave the record alone, and a valid one overwrites only its own fields: after
  // "8x6-bgr,mode=010" the height 6 and order 1 remain beside mode 8, read as octal. Sizes are
  // decimal, so 0768 is 768. The depth keeps eight bits, so 288 becomes 32. An order of -1 means
  // that none was asked for.
  const std::pair<const char*, std::vector<int64_t>> cases[] = {
      {"mode=0x1f", {1, 31, 0, 0, 0}},
      {"mode=", {1, 0, 0, 0, 0}},
      {"1024x0768", {2, 1024, 768, -1, 0}},
      {"8x6-rgb", {2, 8, 6, 0, 0}},
      {"8x6-bgr,mode=010", {1, 8, 6, 1, 0}},
      {"8x6-288", {2, 8, 6, -1, 32}},
      {"list,,foo,auto,", {3, 0, 0, 0, 0}},
      {"auto,list", {4, 0, 0, 0, 0}},
      {"8X6,8x,x6,8x6-,8x6-rgbx,8x6-rgb-32,mode=1x,mode=auto,autos,xlist", {0, 0, 0, 0, 0}},
  };
  for (const auto& [text, expected] : cases) {
    const display_request_record& r = display_request = {};
    parse_efifb_request(text);
    EXPECT_EQ((std::vector<int64_t>{r.request_kind, r.mode_or_width, r.req_height, r.pixel_order,
                                    r.req_depth}),
              expected)
        << text;
  }
}

TEST(Numbers, AreReadUpToTheFirstByteThatDoesNotFit) {
  // Base 0 lets the prefix decide. "0x" without digits is then just 0 followed by "x", while base
  // 16 consumes the prefix. Overflow wraps: 2^64 + 1 reads as 1.
  const struct {
    const char* text;
    uint32_t base;
    uint64_t value;
    const char* rest;
  } cases[] = {
      {"0X1fg", 0, 31, "g"}, {"0178", 0, 15, "8"}, {"19a", 0, 19, "a"},
      {"0x", 0, 0, "x"},     {"0x", 16, 0, ""},    {"fF", 16, 255, ""},
      {"ff", 10, 0, "ff"},   {"0x1", 10, 0, "x1"}, {"18446744073709551617", 0, 1, ""},
  };
  const char* end = nullptr;
  for (const auto& [text, base, value, rest] : cases) {
    EXPECT_EQ(parse_unsigned64(text, &end, base), value) << text;
    EXPECT_STREQ(end, rest);
  }
  EXPECT_EQ(parse_signed("-0x100000005", nullptr, 0), -5);

  const std::tuple<const char*, uint64_t, const char*> sizes[] = {
      {"2k", 2048, ""},         {"16MB", 16 << 20, "B"},
      {"0x2g", 1ULL << 31, ""}, {"1T", 1ULL << 40, ""},
      {"1p", 1ULL << 50, ""},   {"1E", 1ULL << 60, ""},
      {"3x", 3, "x"},           {"3", 3, ""}};
  for (const auto& [text, value, rest] : sizes) {
    EXPECT_EQ(parse_size_suffix(text, &end), value) << text;
    EXPECT_STREQ(end, rest);
  }
}

TEST(Numbers, ListsStayWithinTheirCapacity) {
  // Slot 0 holds the count, and the capacity includes it; a capacity of 0 only counts. With 3
  // slots "1-9" stores 1 and 2 but reports 8, so the count can exceed the values stored. A falling
  // range such as "5-3" stops the reading, with the 5 written but not counted.
  const struct {
    const char* text;
    uint32_t capacity;
    std::vector<int32_t> values;  // as many slots as may be written
    const char* rest;
  } cases[] = {
      {"1,3-5,8 x", 10, {5, 1, 3, 4, 5, 8}, " x"},
      {"1,3-5,8", 0, {5}, ""},
      {"-2-0", 4, {3, -2, -1, 0}, ""},
      {"1,2,3", 3, {2, 1, 2}, "3"},
      {"1-9", 3, {8, 1, 2}, "9"},
      {"7,5-3", 4, {1, 7, 5}, "3"},
      {"", 4, {0}, ""},
  };
  for (const auto& [text, capacity, values, rest] : cases) {
    std::vector<int32_t> slots(values.size());
    EXPECT_STREQ(read_int_list(text, capacity, slots.data()), rest);
    EXPECT_EQ(slots, values) << text;
  }
}

}  // namespace
