// Sizes and alignments. An alignment is always a power of two.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

constexpr uint32_t KiB = 1024;
constexpr uint32_t MiB = 1024 * KiB;

template <std::unsigned_integral T>
constexpr T align_down(T value, std::type_identity_t<T> alignment) {
  return value & ~(alignment - 1);
}

// Wraps to 0 when the next multiple does not fit T.
template <std::unsigned_integral T>
constexpr T align_up(T value, std::type_identity_t<T> alignment) {
  return align_down<T>(value + (alignment - 1), alignment);
}

template <std::unsigned_integral T>
constexpr bool is_aligned(T value, std::type_identity_t<T> alignment) {
  return align_down(value, alignment) == value;
}
