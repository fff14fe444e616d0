// Between pointers and the plain numbers in which loaders, firmware and kernel exchange addresses.
#pragma once

#include <cstdint>

template <typename T = uint8_t>
T* pointer_at(uintptr_t address) {
  return reinterpret_cast<T*>(address);  // NOLINT(performance-no-int-to-ptr)
}

inline uint32_t address_of(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}
