/*
 * Tests the way a message takes to the firmware's console, layer by layer. The formatter is
 * compared with the C library and with fixed strings, the writer must turn UTF-8 into UTF-16
 * chunks, and log_message combines both with a threshold and a prefix. The console tests create a
 * FakeFirmware for each case, which records what would have been shown.
 */
#include "efi/console/console.h"

#include <random>

#include "efi/console/format.h"
#include "efi/options/boot_options.h"
#include "tests/efi/stub_test.h"

namespace {

using namespace std::string_literals;

// Results must stay below 100 characters, because format_into returns the full length even when it
// had to cut, and that length indexes the buffer here.
template <typename... Arguments>
std::string format(const char* text, Arguments... arguments) {
  char buffer[100];
  const int32_t length = format_into(buffer, sizeof(buffer), text, arguments...);
  EXPECT_EQ(buffer[length], '\0');
  // Built from two pointers, the string keeps a zero character that %c has written.
  return {buffer, buffer + length};
}

TEST(Format, IntegersAgreeWithTheCLibrary) {
  // The fixed seed makes every run test the same values.
  std::mt19937_64 random(1);
  std::vector<uint64_t> values = {0,          1,    8,     511,        0x18000,
                                  0x80000000, 9999, 10000, UINT64_MAX, uint64_t{1} << 63};
  for (int shift = 0; shift < 64; shift += 3) {
    // Growing shifts give numbers of every magnitude, from 64 bits down to one.
    values.push_back(random() >> shift);
  }
  for (const std::string head : {"%", "%-7", "%07", "%+", "% ", "%+ 012", "%-012", "%.0", "%012.5",
                                 "%#", "%#.0", "%#.5", "%#024"}) {
    for (const std::string tail :
         {"d", "hi", "hhd", "lld", "u", "hhu", "llu", "o", "llo", "x", "hX", "llx"}) {
      const std::string text = head + tail;
      const bool wide = tail.starts_with("ll");
      for (const uint64_t value : values) {
        const auto narrow = static_cast<uint32_t>(value);
        char expected[100];
        // The argument's type has to match the length modifier: ll reads 64 bits, while the
        // others, h and hh included, read an int and narrow it themselves.
        wide ? sprintf(expected, text.c_str(), value) : sprintf(expected, text.c_str(), narrow);
        // The C library gives a zero no prefix.
        if (head[1] != '#' || strchr("xX", tail.back()) == nullptr ||
            strpbrk(expected, "xX") != nullptr) {
          // A prefix missing from the expected text means the value was 0 after narrowing, as
          // 0x80000000 is under %#hX. Such results are left out here; the fixed cases below show
          // what this formatter gives.
          EXPECT_EQ(wide ? format(text.c_str(), value) : format(text.c_str(), narrow), expected)
              << text;
        }
      }
    }
  }
}

TEST(Format, Directives) {
  const char* none = nullptr;
  // For wide strings, width and precision count bytes of UTF-8, and a character that does not fit
  // whole is dropped: %.3ls leaves nothing of a four-byte character, and %6ls puts three spaces
  // before a three-byte one. An unpaired surrogate becomes U+FFFD. An unknown directive ends the
  // output, because the type of its argument is unknown too.
  const std::pair<std::string, std::string> cases[] = {
      {format("%#x|%#.0x|%#06x", 0, 0, 0), "0x0||0x0000"},
      {format("%lx|%ld", 0xFFFFFFFF, -1), "ffffffff|-1"},
      {format("%p|%#p|%.2llp|%+p", 0x1234, 0xABCD, 5, 1), "00001234|0x0000abcd|05|00000001"},
      {format("%*d|%*d|%.*d|%0*.*d", 4, 42, -4, 42, 3, 42, 4, -1, 42), "  42|42  |042|0042"},
      {format("%5s|%-5s|%05.2s|%.s|%lls", "abc", "abc", "abc", "abc", "d"), "  abc|abc  |   ab||d"},
      {format("%s|%.5s|%.6ls|%7s", none, none, none, none), "(null)||(null)| (null)"},
      {format("%c|%3.0c|%c", 0x141, 'b', 0), "A|  b|\0"s},
      {format("%lc|%lc|%3lc|%lc", 0, 0x100E9, 0xE9, 0xD800), "|é| é|\uFFFD"},
      {format("%ls|%6ls", u"aé€😀", u"€"), "aé€😀|   €"},
      {format("%.1ls|%.3ls|%.4ls|%.4ls", u"é", u"😀", u"😀a", u"a€a"), "||😀|a€"},
      {format("%ls|%ls|%.3ls",
              u"\xD83D"
              u"A",
              u"\xDE00", u"\xD83D"),
       "\uFFFDA|\uFFFD|"},
      {format("100%% a%"), "100% a"},
      {format("a%zub"), "a"},
      {format("a%-%b"), "a"},
      {format("a%hldb"), "a"},
  };
  for (const auto& [actual, expected] : cases) {
    EXPECT_EQ(actual, expected);
  }
}

TEST(Format, CutsToTheBufferButNeverInsideACharacter) {
  // Each string is the whole buffer, so its size is the buffer's size, from 0 to 5. With 3 bytes
  // the two-byte character and the terminator no longer fit behind the a, and the rest is filled
  // with zeros.
  const std::string expected[] = {"", "\0"s, "a\0"s, "a\0\0"s, "aé\0"s, "aéb\0"s};
  for (const std::string& wanted : expected) {
    std::vector<char> buffer(wanted.size(), '?');
    // The result is the length without cutting, 1 + 2 + 1, whatever the buffer holds.
    EXPECT_EQ(format_into(buffer.data(), buffer.size(), "a%lsb", u"é"), 4);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), wanted);
  }
}

TEST(Console, TurnsUtf8IntoChunksOfUtf16) {
  // A chunk is sent once it holds 126 units. A surrogate pair after 125 units brings it to 127 and
  // is not split, while the 127th x starts a new chunk.
  const std::u16string full(125, 'x');
  // Bytes that are not valid UTF-8 pass through one by one, each as the unit of the same value. A
  // newline gains a carriage return.
  const std::pair<std::string, std::vector<std::u16string>> cases[] = {
      {"", {}},
      {"a\né€😀", {u"a\r\né€😀"}},
      {"\xC0\x80 \xE0\x9F\xBF", {u"\xC0\x80 \xE0\x9F\xBF"}},  // not the shortest form
      {"\xED\xA0\x80 \xF4\x90\x80\x80", {u"\xED\xA0\x80 \xF4\x90\x80\x80"}},  // no character
      {"\x80\xFF\xC3(\xE2\x82", {u"\x80\xFF\xC3(\xE2\x82"}},
      {std::string(126, 'x'), {full + u"x"}},
      {std::string(127, 'x'), {full + u"x", u"x"}},
      {std::string(125, 'x') + "😀\n", {full + u"😀", u"\r\n"}},
  };
  for (const auto& [text, chunks] : cases) {
    FakeFirmware firmware;
    // A failing OutputString must not stop the rest of the text from being sent.
    firmware.answers["OutputString"] = {EFI_DEVICE_ERROR};
    EXPECT_EQ(console_write_utf8(text.c_str()), text.c_str() + text.size());
    EXPECT_EQ(firmware.console_chunks, chunks) << text;
  }
}

TEST(Console, FiltersPrefixesAndCutsMessages) {
  // With its terminator this fills 256 bytes; one more character is cut and makes the result -1.
  const std::string longest(255, 'x');
  // A message is shown if its level is below the threshold, and one without a level from threshold
  // 0 up. An octal escape ends after three digits, so \0016 is the byte 1 and the character 6. The
  // result counts the text alone, without level or prefix: a5 gives 2.
  const struct {
    int32_t threshold;
    std::string format, shown;
    int32_t result;
  } cases[] = {
      {7, "\0016a%d", "EFI stub: a5", 2},
      {7, "\0017a", "", 0},
      {10, "\0017a", "EFI stub: a", 1},
      {4, "\0014a", "", 0},
      {4, "\0013a", "EFI stub: a", 1},
      {0, "a", "a", 1},
      {0, "\001ca", "a", 1},
      {-1, "a", "", 0},
      {7, "\0018a", "\0018a", 3},
      {7, "\001", "\001", 1},
      {7, "\0013" + longest, "EFI stub: " + longest, 255},
      {7, longest + "y", longest + "[Message truncated]\n", -1},
  };
  for (const auto& [threshold, text, shown, result] : cases) {
    FakeFirmware firmware;
    // The threshold is global state, so each case sets its own.
    boot_options.log_threshold = threshold;
    EXPECT_EQ(log_message(text.c_str(), 5), result);
    EXPECT_EQ(firmware.console, shown);
  }
}

}  // namespace
