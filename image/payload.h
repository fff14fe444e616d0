// The embedded payload: an xz stream, then its decoded size as a little-endian word.
#pragma once

#include <cstdint>

#include "lib/got.h"

constexpr uint32_t size_word_bytes = 4;

extern "C" {
REACHED_THROUGH_GOT extern const uint8_t payload_start[];
REACHED_THROUGH_GOT extern const uint8_t payload_end[];
}
