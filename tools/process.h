// Child processes and the channels to them. Nothing here waits for ever or outlives its owner.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tools/files.h"

using Arguments = std::vector<std::string>;

inline Arguments operator+(Arguments left, const Arguments& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// A connected pair of sockets: we talk at one end, and a child inherits the other.
class Channel {
 public:
  Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel();

  [[nodiscard]] int far_end() const { return far_; }
  void close_far_end();

  void send(std::string_view text) const;

  // Returns what came before the next `marker`. Throws if that does not come in time.
  std::string read_until(std::string_view marker);
  std::string read_to_end();

  // Everything received so far.
  [[nodiscard]] const std::string& transcript() const { return received_; }

 private:
  // Returns false at the end of the stream.
  bool receive(std::chrono::steady_clock::time_point deadline);

  int near_ = -1;
  int far_ = -1;
  std::string received_;
  size_t consumed_ = 0;
};

// A child that is killed when this goes, or when we die.
class Process {
 public:
  // The child also inherits the far ends of `channels`.
  explicit Process(Arguments command, const fs::path& directory = ".",
                   const std::vector<Channel*>& channels = {});
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // Its standard input, output and error.
  Channel& console() { return console_; }

  // Waits for its end and returns whether it succeeded.
  bool finish();

 private:
  Channel console_;
  pid_t pid_;
};

// Returns a command's output. Throws, with that output, if it fails.
std::string run_command(const Arguments& command, const fs::path& directory = ".");
