// The CRC-32 of the .xz format.
#pragma once

#include <cstdint>

#include "lib/got.h"

extern "C" {
REACHED_THROUGH_GOT extern uint32_t crc_byte_table[256];
}

// The table is computed at run time to keep its 1 KiB out of the image.
void crc_byte_table_build();

// Continues `previous` over more bytes. The CRC of no bytes is 0.
uint32_t crc32_update(const uint8_t* bytes, uint32_t length, uint32_t previous);
