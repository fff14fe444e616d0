// The stub's only output: the firmware's console, for as long as boot services last.
#pragma once

#include <cstdint>

#include "efi/uefi/base.h"

EFI_STATUS console_write_utf16(const char16_t* text);

// Writes "\n" as CR LF, and the bytes of malformed UTF-8 as ISO 8859-1. Returns the text's end.
const char* console_write_utf8(const char* text);

// Formats and writes a message of at most 255 bytes. A format that begins with the byte 0x01 and a
// digit has that level: it is shown, behind "EFI stub: ", if the level is below log_threshold.
// 0x01 and 'c' marks a continuation, which like unmarked text has no prefix and no level.
//
// Returns the bytes written, 0 for a hidden message and -1 for one that was cut.
int32_t log_message(const char* format, ...);

// clang-format off
#define log_error(...)   log_message("\001" "3" "ERROR: " __VA_ARGS__)
#define log_warning(...) log_message("\001" "4" "WARNING: " __VA_ARGS__)
#define log_info(...)    log_message("\001" "6" __VA_ARGS__)
#define log_debug(...)   log_message("\001" "7" "DEBUG: " __VA_ARGS__)
// clang-format on
