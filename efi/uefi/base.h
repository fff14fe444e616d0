// UEFI's basic types on a 32-bit machine. The headers beside this one declare only what the stub
// uses, under the names of the UEFI standard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using UINTN = uint32_t;
using EFI_HANDLE = void*;
using EFI_EVENT = void*;
using EFI_PHYSICAL_ADDRESS = uint64_t;

// A slot of a table that the stub never uses.
using unused_slot = const void*;

// For layout assertions. The host, where the stub is tested, has wider pointers.
constexpr bool holds_on_target(bool condition) { return sizeof(void*) != 4 || condition; }

// clang-format off
enum [[nodiscard]] EFI_STATUS : uint32_t {
  EFI_SUCCESS = 0,
  EFI_LOAD_ERROR = 0x80000001,
  EFI_INVALID_PARAMETER = 0x80000002,
  EFI_UNSUPPORTED = 0x80000003,
  EFI_BUFFER_TOO_SMALL = 0x80000005,
  EFI_OUT_OF_RESOURCES = 0x80000009,
  EFI_NOT_FOUND = 0x8000000E,
  EFI_TIMEOUT = 0x80000012,
};
// clang-format on

constexpr bool failed(EFI_STATUS status) { return status != EFI_SUCCESS; }

// For a failure about which nothing more can be done.
constexpr void ignore(EFI_STATUS /*status*/) {}

struct EFI_GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  bool operator==(const EFI_GUID& other) const { return memcmp(this, &other, sizeof(other)) == 0; }
};
static_assert(sizeof(EFI_GUID) == 16);

// Takes the five groups in which a GUID is written.
consteval EFI_GUID make_guid(uint32_t a, uint16_t b, uint16_t c, uint16_t d, uint64_t e) {
  EFI_GUID guid{a, b, c, {}};
  const uint64_t tail = uint64_t{d} << 48 | e;
  for (int i = 0; i < 8; ++i) {
    guid.Data4[i] = static_cast<uint8_t>(tail >> (56 - 8 * i));
  }
  return guid;
}

struct EFI_TABLE_HEADER {
  uint64_t Signature;
  uint32_t Revision;
  uint32_t HeaderSize;
  uint32_t CRC32;
  uint32_t Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);
