#pragma once

// Where the division helpers go with a zero divisor. The program that links them supplies it.
extern "C" [[noreturn]] void report_division_by_zero();
