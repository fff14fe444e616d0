// The integer division helpers of the ARM run-time ABI: ARMv7-A need not have a divide instruction.
#include "lib/divide.h"

#include <bit>
#include <cstdint>

namespace {

struct division {
  uint32_t quotient;
  uint32_t remainder;

  // The ABI wants the quotient in r0 and the remainder in r1, which is how 64 bits are returned.
  [[nodiscard]] uint64_t in_registers() const { return uint64_t{remainder} << 32 | quotient; }
};

division divide_unsigned(uint32_t dividend, uint32_t divisor) {
  if (divisor == 0) {
    report_division_by_zero();
  }
  division result{.quotient = 0, .remainder = dividend};
  for (int shift = std::countl_zero(divisor); shift >= 0; --shift) {
    if (result.remainder >= divisor << shift) {
      result.remainder -= divisor << shift;
      result.quotient |= 1U << shift;
    }
  }
  return result;
}

uint32_t negate_if(bool negate, uint32_t value) { return negate ? -value : value; }

// The quotient is rounded towards zero, so the remainder has the dividend's sign.
division divide_signed(int32_t dividend, int32_t divisor) {
  const division magnitudes =
      divide_unsigned(negate_if(dividend < 0, dividend), negate_if(divisor < 0, divisor));
  return {.quotient = negate_if((dividend < 0) != (divisor < 0), magnitudes.quotient),
          .remainder = negate_if(dividend < 0, magnitudes.remainder)};
}

}  // namespace

extern "C" {

uint32_t __aeabi_uidiv(uint32_t dividend, uint32_t divisor) {
  return divide_unsigned(dividend, divisor).quotient;
}

uint64_t __aeabi_uidivmod(uint32_t dividend, uint32_t divisor) {
  return divide_unsigned(dividend, divisor).in_registers();
}

int32_t __aeabi_idiv(int32_t dividend, int32_t divisor) {
  return static_cast<int32_t>(divide_signed(dividend, divisor).quotient);
}

uint64_t __aeabi_idivmod(int32_t dividend, int32_t divisor) {
  return divide_signed(dividend, divisor).in_registers();
}

}  // extern "C"
