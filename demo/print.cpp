/*
 * Formats a message into a stack buffer and sends it byte by byte to the serial port, waiting
 * before each byte until the transmitter has room.
 */
#include <cstdarg>

#include "demo/report.h"
#include "efi/console/format.h"
#include "lib/address.h"

namespace {

// A PL011
constexpr uint32_t uart_data = 0x09000000;
constexpr uint32_t uart_flags = uart_data + 0x18;
constexpr uint32_t transmitter_full = 1 << 5;

void put(char byte) {
  while ((*pointer_at<volatile uint32_t>(uart_flags) & transmitter_full) != 0) {
  }
  *pointer_at<volatile uint32_t>(uart_data) = byte;
}

}  // namespace

void print(const char* format, ...) {
  char text[1280];
  va_list arguments;
  va_start(arguments, format);
  format_to_buffer(text, sizeof(text), format, arguments);
  va_end(arguments);

  for (const char* next = text; *next != '\0'; ++next) {
    if (*next == '\n') {
      // A terminal needs the carriage return to start the new line at the left edge.
      put('\r');
    }
    put(*next);
  }
}
