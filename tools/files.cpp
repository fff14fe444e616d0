/*
 * Reads and writes whole files as byte vectors and turns failures into exceptions that name the
 * path and the system's reason. Writes share one helper that only reports success, so each caller
 * decides what to throw. ScratchDir ties a uniquely named folder to an object's lifetime.
 */
#include "tools/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/scope_guard.h"

namespace {

// The default is evaluated at the call, so call this before anything else can change errno.
[[noreturn]] void throw_file_error(const std::string& action, const fs::path& path,
                                   int error = errno) {
  throw std::runtime_error("cannot " + action + " " + path.string() + ": " + strerror(error));
}

bool try_to_write(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  // Closing flushes the buffer, so a full disk may show up only here. Test for failure afterwards.
  file.close();
  return !file.fail();
}

}  // namespace

Bytes read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  Bytes bytes;
  // The last, short block fails the read but still has a count, so it is kept.
  for (char block[65536]; file.read(block, sizeof(block)).gcount() > 0;) {
    bytes.insert(bytes.end(), block, block + file.gcount());
  }
  // A file that did not open never reaches its end, so this catches it too.
  if (!file.eof() || file.bad()) {
    throw_file_error("read", path);
  }
  return bytes;
}

Bytes read_input_file(const fs::path& path) {
  Bytes bytes = read_file(path);
  if (bytes.empty()) {
    throw std::runtime_error(path.string() + " is empty");
  }
  return bytes;
}

void write_file(const fs::path& path, std::span<const uint8_t> bytes) {
  if (!try_to_write(path, bytes)) {
    throw_file_error("write", path);
  }
}

void replace_file(const fs::path& path, std::span<const uint8_t> bytes) {
  std::error_code error;
  // absolute() gives even a bare file name a parent folder.
  fs::create_directories(fs::absolute(path).parent_path(), error);
  if (error) {
    throw_file_error("write", path, error.value());
  }
  // In the same folder, so that rename() stays within one file system and swaps the file in one
  // step. The process id keeps two runs apart.
  const fs::path partial = path.string() + ".partial" + std::to_string(getpid());
  // After a successful rename there is nothing left to unlink.
  const ScopeGuard remove_partial{[&] { unlink(partial.c_str()); }};
  if (!try_to_write(partial, bytes) || rename(partial.c_str(), path.c_str()) != 0) {
    throw_file_error("write", path);
  }
}

std::string hex(uint64_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

ScratchDir::ScratchDir() {
  const fs::path parent = source_dir() / "build/scratch";
  fs::create_directories(parent);
  std::string name = parent / "XXXXXX";
  // Overwrites the six X in place, hence a string of our own.
  if (mkdtemp(name.data()) == nullptr) {
    throw_file_error("create", name);
  }
  path_ = name;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path ScratchDir::put(const fs::path& name, std::span<const uint8_t> bytes) const {
  write_file(path_ / name, bytes);
  return path_ / name;
}
