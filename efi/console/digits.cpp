#include "efi/console/digits.h"

namespace {

// `value` is below 10000, where the multiplication is an exact division by 10.
void emit_four_digits(char* end, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t tens = value * 3277 >> 15;
    *--end = static_cast<char>('0' + value - tens * 10);
    value = tens;
  }
}

// Returns n / 10000. The reciprocal is exact for n below 1,128,869,999.
uint32_t emit_low_four_digits(char* end, uint32_t n) {
  const auto quotient = static_cast<uint32_t>(uint64_t{n} * 0x346DC5D7 >> 43);
  emit_four_digits(end, n - quotient * 10000);
  return quotient;
}

}  // namespace

// Long multiplication in base 10000 of the value's 16-bit limbs by their weights:
//   2^16 = 6'5536    2^32 = 42'9496'7296    2^48 = 281'4749'7671'0656
// No column's sum exceeds 1,125,520,955.
char* emit_decimal(char* end, uint64_t value) {
  const uint32_t a0 = static_cast<uint16_t>(value);
  const uint32_t a1 = static_cast<uint16_t>(value >> 16);
  const uint32_t a2 = static_cast<uint16_t>(value >> 32);
  const uint32_t a3 = static_cast<uint16_t>(value >> 48);

  uint32_t carry = emit_low_four_digits(end, a0 + 5536 * a1 + 7296 * a2 + 656 * a3);
  carry = emit_low_four_digits(end - 4, carry + 6 * a1 + 9496 * a2 + 7671 * a3);
  carry = emit_low_four_digits(end - 8, carry + 42 * a2 + 4749 * a3);
  carry = emit_low_four_digits(end - 12, carry + 281 * a3);
  emit_four_digits(end - 16, carry);

  char* first = end - 20;
  while (first != end && *first == '0') {
    ++first;
  }
  return first;
}

char* emit_bit_groups(char* end, uint64_t value, int bits, bool upper_case) {
  const char case_bit = upper_case ? 0 : 0x20;  // already set in '0' to '9'
  for (; value != 0; value >>= bits) {
    *--end = static_cast<char>("0123456789ABCDEF"[value & ((1 << bits) - 1)] | case_bit);
  }
  return end;
}
