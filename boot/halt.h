// The boot path's only way of failing.
#pragma once

#include "lib/divide.h"
#include "lib/got.h"

extern "C" {

// There is no output device, so the text goes nowhere. A breakpoint here shows it.
void emit_text(const char* text);

REACHED_THROUGH_GOT [[noreturn]] void halt_with_message(const char* message);

[[noreturn]] void report_stack_corruption();
[[noreturn]] void report_buffer_overflow(const char* routine);
}
