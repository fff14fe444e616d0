/*
 * Checks how the stub picks a display, changes its mode on request and describes the result in a
 * framebuffer record. A test fills the fake's displays, lets parse_efifb_request() store a request
 * where one is needed, and then calls probe_graphics(), which acts on that stored request. The
 * order matters, because probing both sets the mode and installs the record. Results are read from
 * the installed bytes, the display's current mode, the console and the call list.
 */
#include "efi/options/display_request.h"
#include "efi/tables/framebuffer.h"
#include "tests/efi/stub_test.h"

namespace {

// These are UEFI pixel format numbers: 0 has red in the lowest byte, 1 has blue there, 2 uses
// masks, and 3 has no linear framebuffer to describe.
constexpr int rgb = 0;
constexpr int blt_only = 3;

Mode masked_mode(uint32_t width, uint32_t height, const EFI_PIXEL_BITMASK& masks) {
  return {0, width, height, PixelBitMask, masks, width};
}

constexpr EFI_PIXEL_BITMASK rgb565 = {0xF800, 0x07E0, 0x001F, 0};

TEST(Framebuffer, TheRecordDescribesTheMode) {
  Mode padded = direct_mode(1000, 700, rgb);
  // Rows are longer than the visible width, so the stride must come from this field: 1024 pixels
  // of 4 bytes give 4096, not 4000.
  padded.PixelsPerScanLine = 1024;
  const struct {
    Mode mode;
    uint64_t base;
    uint16_t bits, stride;
    // Size and position of red, green, blue and the reserved bits. A mask counts from its lowest
    // to its highest set bit, gaps included: 0xA0 covers bits 5 to 7, giving size 3 at position 5.
    // In the last case the sizes 6, 6, 3 and 1 add up to 16 bits per pixel.
    Bytes channels;
    // Bit 1 is set when the base needs its upper half: 0x12'3456'7000 is stored as 0x34567000 here
    // and 0x12 in the later field.
    uint32_t flags;
  } cases[] = {
      {padded, 0x60000000, 32, 4096, {8, 0, 8, 8, 8, 16, 8, 24}, 1},
      {direct_mode(1000, 700), 0x12'3456'7000, 32, 4000, {8, 16, 8, 8, 8, 0, 8, 24}, 3},
      {masked_mode(1000, 700, rgb565), 0x60000000, 16, 2000, {5, 11, 6, 5, 5, 0, 0, 0}, 1},
      {masked_mode(1000, 700, {0xFC000000, 0xFC00, 0xA0, 1}),
       0,
       16,
       2000,
       {6, 26, 6, 10, 3, 5, 1, 0},
       1},
  };
  for (const auto& [mode, base, bits, stride, channels, flags] : cases) {
    FakeFirmware firmware;
    firmware.displays = {{.modes = {mode}, .base = base}};
    void* record = probe_graphics();
    EXPECT_EQ(installed(firmware, framebuffer_table),
              Bytes(15) + Bytes{0x70} + le16(0) + le16(1000) + le16(700) + le16(bits) + le32(base) +
                  le32(stride * 700) + le32(0) + le16(stride) + channels + le32(0) + le16(1) +
                  le16(0) + le32(flags) + le32(base >> 32) + le16(0));
    EXPECT_EQ(firmware.memory.pool.at(record).type, EfiRuntimeServicesData);
  }
}

TEST(Framebuffer, TheConsolesUsableDisplayIsPreferred) {
  const auto display = [](uint32_t width, bool is_console, int format = 1) {
    return FakeFirmware::Display{.modes = {direct_mode(width, 1, format)},
                                 .is_console = is_console};
  };
  // The width tells which display was chosen. The first usable console display wins; if the
  // console display is unusable, the first usable other one does. Format 9 is unknown and counts
  // as unusable.
  const std::pair<std::vector<FakeFirmware::Display>, int> cases[] = {
      {{display(1, false), display(2, true), display(3, true)}, 2},
      {{display(1, true, blt_only), display(2, false), display(3, false)}, 2},
      {{display(1, true, blt_only), display(2, false, 9)}, 0},
      {{}, 0},
  };
  for (const auto& [displays, width] : cases) {
    FakeFirmware firmware;
    firmware.displays = displays;
    const framebuffer_info* record = probe_graphics();
    EXPECT_EQ(record != nullptr ? int{record->width_px} : 0, width);
    EXPECT_EQ(firmware.memory.pool.size(), width != 0 ? 1 : 0);
    EXPECT_EQ(firmware.console, "");
  }
}

FakeFirmware::Display many_modes() {
  return {.modes = {masked_mode(800, 600, rgb565), direct_mode(640, 480),
                    direct_mode(2000, 2000, blt_only), direct_mode(800, 600),
                    direct_mode(800, 600, rgb), direct_mode(640, 480, 7)},
          .current = 1};
}

TEST(DisplayMode, FollowsTheRequest) {
  // A plain size takes the first match, even the 16-bit mode 0. "auto" passes over the larger mode
  // 2, which has no linear framebuffer, then prefers 32 bits to 16 and the earlier of the equal
  // modes 3 and 4. A request that cannot be met keeps the current mode.
  const std::tuple<const char*, uint32_t, std::string> cases[] = {
      {"", 1, ""},
      {"mode=1", 1, ""},
      {"mode=4", 4, ""},
      {"mode=6", 1, "Requested mode is invalid"},
      {"mode=2", 1, "Invalid PixelFormat"},
      {"640x480", 1, ""},
      {"800x600", 0, ""},
      {"800x600-16", 0, ""},
      {"800x600-32", 3, ""},
      {"800x600-rgb", 4, ""},
      {"800x600-24", 1, "Couldn't find requested mode"},
      {"2000x2000", 1, "Couldn't find requested mode"},
      {"auto", 3, ""},
  };
  for (const auto& [request, expected, line] : cases) {
    SCOPED_TRACE(request);
    FakeFirmware firmware;
    firmware.displays = {many_modes()};
    parse_efifb_request(request);
    const uint32_t width = probe_graphics()->width_px;
    EXPECT_EQ(firmware.displays[0].current, expected);
    EXPECT_EQ(width, firmware.displays[0].modes[expected].HorizontalResolution);
    // Asking for the mode already in use must not set it again.
    EXPECT_EQ(std::ranges::count(firmware.calls, "SetMode"), expected != 1 ? 1 : 0);
    EXPECT_EQ(firmware.console, line.empty() ? "" : error_line(line));
  }
}

TEST(DisplayMode, TheListWaitsForAKeyOrTenSeconds) {
  const std::string list =
      "Available graphics modes are 0-5\n  * = current mode\n  - = unusable mode\n"
      "Mode   0   : Resolution 800x600-16\n"
      "Mode   1 * : Resolution 640x480-bgr\n"
      "Mode   2  -: Resolution 2000x2000-blt\n"
      "Mode   4   : Resolution 800x600-rgb\n"
      "Mode   5  -: Resolution 640x480-xxx\n"
      "\nPress any key to continue (or wait 10 seconds)\n";
  enum Input { key, silence, no_keyboard };
  for (const Input input : {key, silence, no_keyboard}) {
    FakeFirmware firmware;
    firmware.displays = {many_modes()};
    // The fourth query fails, which is why mode 3 is absent from the list while the modes after it
    // still appear.
    firmware.answers["QueryMode"] = {EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, EFI_DEVICE_ERROR};
    firmware.key_pressed = input == key;
    if (input == no_keyboard) {
      firmware.system_table->ConIn = nullptr;
    }
    parse_efifb_request("list");
    probe_graphics();
    EXPECT_EQ(
        firmware.console,
        list + (input == no_keyboard ? error_line("Unable to read key, continuing in 10 seconds")
                                     : ""));
    EXPECT_EQ(std::ranges::count(firmware.calls, "ReadKeyStroke"), input == key ? 1 : 0);
    // Both waits last ten seconds: the stall counts microseconds and the timer counts units of 100
    // ns.
    EXPECT_EQ(firmware.stalled_us, input == no_keyboard ? 10'000'000 : 0);
    EXPECT_EQ(firmware.timer_ticks, input == no_keyboard ? 0 : 100'000'000);
  }
}

}  // namespace
