// The C library's memory and string routines, for the target only.
//
// All of them work on single bytes: they also run with the MMU off, where an unaligned access
// faults. The only bulk that passes through them is what xz could not compress.
#include <cstdint>
#include <cstring>

namespace {

const uint8_t* as_bytes(const void* memory) { return static_cast<const uint8_t*>(memory); }
uint8_t* as_bytes(void* memory) { return static_cast<uint8_t*>(memory); }

}  // namespace

extern "C" {

void* memset(void* memory, int value, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    as_bytes(memory)[i] = static_cast<uint8_t>(value);
  }
  return memory;
}

void* memmove(void* to, const void* from, size_t size) {
  if (reinterpret_cast<uintptr_t>(to) <= reinterpret_cast<uintptr_t>(from)) {
    for (size_t i = 0; i < size; ++i) {
      as_bytes(to)[i] = as_bytes(from)[i];
    }
  } else {
    for (size_t i = size; i-- > 0;) {
      as_bytes(to)[i] = as_bytes(from)[i];
    }
  }
  return to;
}

void* memcpy(void* to, const void* from, size_t size) { return memmove(to, from, size); }

int memcmp(const void* left, const void* right, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (const int difference = as_bytes(left)[i] - as_bytes(right)[i]; difference != 0) {
      return difference;
    }
  }
  return 0;
}

void* memchr(const void* memory, int value, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (as_bytes(memory)[i] == static_cast<uint8_t>(value)) {
      return const_cast<uint8_t*>(as_bytes(memory) + i);
    }
  }
  return nullptr;
}

size_t strnlen(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != '\0') {
    ++length;
  }
  return length;
}

size_t strlen(const char* text) { return strnlen(text, PTRDIFF_MAX); }

int strncmp(const char* left, const char* right, size_t limit) {
  for (size_t i = 0; i < limit; ++i) {
    if (left[i] != right[i] || left[i] == '\0') {
      return as_bytes(left)[i] - as_bytes(right)[i];
    }
  }
  return 0;
}

int strcmp(const char* left, const char* right) { return strncmp(left, right, PTRDIFF_MAX); }

char* strchr(const char* text, int character) {
  return static_cast<char*>(memchr(text, character, strlen(text) + 1));
}

char* strrchr(const char* text, int character) {
  for (size_t i = strlen(text) + 1; i-- > 0;) {
    if (text[i] == static_cast<char>(character)) {
      return const_cast<char*>(text + i);
    }
  }
  return nullptr;
}

char* strstr(const char* text, const char* wanted) {
  const size_t length = strlen(wanted);
  for (; strncmp(text, wanted, length) != 0; ++text) {
    if (*text == '\0') {
      return nullptr;
    }
  }
  return const_cast<char*>(text);
}

}  // extern "C"
