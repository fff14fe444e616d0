// Integers in byte buffers. Every access is by single bytes, so any address will do.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

template <std::unsigned_integral T>
constexpr T load_le(const uint8_t* bytes) {
  T value = 0;
  for (size_t i = sizeof(T); i-- > 0;) {
    value = static_cast<T>(value << 8 | bytes[i]);
  }
  return value;
}

template <std::unsigned_integral T>
constexpr T load_be(const uint8_t* bytes) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    value = static_cast<T>(value << 8 | bytes[i]);
  }
  return value;
}

template <std::unsigned_integral T>
constexpr void store_le(uint8_t* bytes, T value) {
  for (size_t i = 0; i < sizeof(T); ++i, value >>= 8) {
    bytes[i] = static_cast<uint8_t>(value);
  }
}
