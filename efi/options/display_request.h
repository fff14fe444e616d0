// The display mode that "video=efifb:" asks for.
#pragma once

#include <cstdint>

enum display_kind : uint32_t {
  display_none,
  display_by_mode,
  display_by_resolution,
  display_auto,
  display_list,
};

constexpr int32_t any_pixel_order = -1;
constexpr uint8_t any_depth = 0;

struct display_request_record {
  display_kind request_kind;
  uint32_t mode_or_width;
  uint32_t req_height;
  int32_t pixel_order;  // a PixelFormat, or any_pixel_order
  uint8_t req_depth;
};

extern display_request_record display_request;

// Takes a comma-separated list of "mode=N", "WxH[-rgb|-bgr|-DEPTH]", "auto" and "list". The last
// valid item wins; the others are skipped in silence.
void parse_efifb_request(const char* text);
