#include "boot/halt.h"

#include <cstring>

// Walks the text. Opaque to the optimiser, or the calls and their texts would vanish.
[[gnu::noipa]] void emit_text(const char* text) { asm volatile("" : : "r"(strlen(text))); }

void halt_with_message(const char* message) {
  emit_text("\n\n");
  emit_text(message);
  emit_text("\n\n -- System halted");

  // A debugger that attaches later finds the message in r0.
  register const char* const in_r0 asm("r0") = message;
  asm volatile("" : : "r"(in_r0));
  for (;;) {
    asm volatile("");  // C++ may assume that a loop without effect ends
  }
}

void report_division_by_zero() { halt_with_message("Attempting division by 0!"); }

void report_stack_corruption() {
  halt_with_message("stack-protector: Kernel stack is corrupted\n");
}

void report_buffer_overflow(const char* /*routine*/) {
  halt_with_message("detected buffer overflow");
}
