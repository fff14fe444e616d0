// Files for the host tools and the tests. Every failure is thrown as a std::runtime_error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline fs::path source_dir() { return SOURCE_DIR; }
inline fs::path target_build_dir() { return source_dir() / "build/target"; }

Bytes read_file(const fs::path& path);
Bytes read_input_file(const fs::path& path);  // refuses an empty one
void write_file(const fs::path& path, std::span<const uint8_t> bytes);

// Whoever opens `path` meanwhile finds the old file or the new one, whole.
void replace_file(const fs::path& path, std::span<const uint8_t> bytes);

inline Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline bool starts_with(const Bytes& bytes, std::string_view text) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
      .starts_with(text);
}

inline void append(Bytes& bytes, std::span<const uint8_t> more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

// As "0x1f".
std::string hex(uint64_t value);

// A new folder under build/, removed with all it holds when this goes.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  [[nodiscard]] const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

  // Writes a file here and returns its path.
  [[nodiscard]] fs::path put(const fs::path& name, std::span<const uint8_t> bytes) const;

 private:
  fs::path path_;
};
