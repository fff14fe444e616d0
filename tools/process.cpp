/*
 * Forks child processes and exchanges text with them over socket pairs. The child ties its
 * standard streams to the console channel and becomes the command, while the parent closes its
 * copies of the far ends, so that the stream ends for it once the child's copies are gone. What
 * arrives piles up in one buffer per channel, and an offset into it divides what callers have been
 * given from what is still to be searched.
 */
#include "tools/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

using namespace std::chrono_literals;
using std::chrono::steady_clock;

namespace {

constexpr auto answer_time_limit = 60s;
constexpr auto command_time_limit = 600s;

void check_call(bool succeeded, const char* name) {
  if (!succeeded) {
    throw std::system_error(errno, std::generic_category(), name);
  }
}

[[noreturn]] void become(Arguments& command, const fs::path& directory, const Channel& console,
                         const std::vector<Channel*>& channels) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    dup2(console.far_end(), stream);
  }
  for (const Channel* channel : channels) {
    // The sockets are close-on-exec, so exec would close them without this. The copies that dup2
    // made don't carry that flag.
    fcntl(channel->far_end(), F_SETFD, 0);
  }
  std::vector<char*> words;
  for (std::string& word : command) {
    words.push_back(word.data());
  }
  words.push_back(nullptr);
  if (chdir(directory.c_str()) == 0) {
    execvp(words[0], words.data());
  }
  // Standard error is the console socket by now, so this reaches the parent's transcript. _exit
  // skips the destructors and stdio buffers copied from the parent.
  perror(words[0]);
  _exit(127);
}

}  // namespace

Channel::Channel() {
  int ends[2];
  check_call(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "socketpair");
  near_ = ends[0];
  far_ = ends[1];
}

Channel::~Channel() {
  close(near_);
  close_far_end();
}

void Channel::close_far_end() {
  if (far_ >= 0) {
    close(std::exchange(far_, -1));
  }
}

void Channel::send(std::string_view text) const {
  check_call(::send(near_, text.data(), text.size(), MSG_NOSIGNAL) == std::ssize(text), "send");
}

bool Channel::receive(steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
  pollfd wanted{.fd = near_, .events = POLLIN, .revents = 0};
  if (left <= 0ms || poll(&wanted, 1, static_cast<int>(left.count())) == 0) {
    throw std::runtime_error("timed out after this:\n" + received_.substr(consumed_));
  }
  char block[65536];
  const ssize_t size = read(near_, block, sizeof(block));
  // A failed read gives -1, which must not reach append as a huge size. The caller sees it as the
  // end of the stream.
  received_.append(block, std::max<ssize_t>(size, 0));
  return size > 0;
}

std::string Channel::read_until(std::string_view marker) {
  const auto deadline = steady_clock::now() + answer_time_limit;
  size_t found = 0;
  while ((found = received_.find(marker, consumed_)) == std::string::npos) {
    if (!receive(deadline)) {
      throw std::runtime_error("the process ended after this:\n" + received_.substr(consumed_));
    }
  }
  // With "ab$cd#" received, 3 consumed and "#" as the marker, this returns "cd" and leaves 6
  // consumed.
  const size_t start = std::exchange(consumed_, found + marker.size());
  return received_.substr(start, found - start);
}

std::string Channel::read_to_end() {
  const auto deadline = steady_clock::now() + command_time_limit;
  while (receive(deadline)) {
  }
  return received_.substr(std::exchange(consumed_, received_.size()));
}

Process::Process(Arguments command, const fs::path& directory,
                 const std::vector<Channel*>& channels)
    : pid_(fork()) {
  check_call(pid_ >= 0, "fork");
  if (pid_ == 0) {
    become(command, directory, console_, channels);
  }
  console_.close_far_end();
  for (Channel* channel : channels) {
    channel->close_far_end();
  }
}

Process::~Process() {
  // After finish() this is 0, and kill(0, ...) would hit our own process group.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Process::finish() {
  // Drain the output before waiting: a child blocked on a full socket would never exit.
  console_.read_to_end();
  int status = 0;
  return waitpid(std::exchange(pid_, 0), &status, 0) > 0 && status == 0;
}

std::string run_command(const Arguments& command, const fs::path& directory) {
  Process process(command, directory);
  if (!process.finish()) {
    throw std::runtime_error(command[0] + " failed:\n" + process.console().transcript());
  }
  return process.console().transcript();
}
