/*
 * Starts QEMU with its CPU halted and drives it over three channels: the serial console, the
 * debugger stub and the monitor. The debugger channel carries one exchange at a time, and running_
 * records that a continue packet still awaits its stop reply. Running to an address or to the
 * kernel's end collects that reply, while awaiting text leaves the machine running.
 */
#include "tools/qemu.h"

#include <algorithm>
#include <numeric>
#include <regex>
#include <stdexcept>

namespace {

constexpr uint32_t bytes_per_packet = 1024;

std::string bare_hex(uint64_t value) { return hex(value).substr(2); }
// Adding 0x100 keeps the leading zero: byte 5 becomes 0x105, and cutting three characters leaves
// "05".
std::string two_hex_digits(uint8_t byte) { return hex(0x100 + byte).substr(3); }

Arguments socket_device(const std::string& id, const Channel& channel) {
  // The child inherits the far end under the same number, so this must be built before Process
  // closes our copy.
  return {"-chardev", "socket,id=" + id + ",fd=" + std::to_string(channel.far_end())};
}

// With -no-shutdown, memory can still be read after the guest has switched the machine off.
Arguments base_command(const Channel& debugger, const Channel& monitor) {
  return Arguments{"qemu-system-arm", "-nodefaults", "-no-shutdown", "-S"} +
         Arguments{"-M", "virt,highmem=off", "-cpu", "cortex-a15", "-m", "512"} +
         Arguments{"-display", "none", "-serial", "stdio"} + socket_device("debugger", debugger) +
         Arguments{"-gdb", "chardev:debugger"} + socket_device("monitor", monitor) +
         Arguments{"-mon", "chardev=monitor,mode=control"};
}

}  // namespace

Qemu::Qemu(const Arguments& arguments)
    : process_(base_command(debugger_, monitor_) + arguments, ".", {&debugger_, &monitor_}) {
  try {
    // QMP accepts no other command until this one has been answered.
    monitor_.send(R"({"execute": "qmp_capabilities"})");
    monitor_.read_until(R"("return")");
  } catch (const std::runtime_error&) {
    throw std::runtime_error("QEMU did not start:\n" + process_.console().read_to_end());
  }
}

void Qemu::run_to(uint32_t address) {
  // Type 0 is a software breakpoint, and 4 is the length of an ARM instruction. The same text has
  // to remove it later.
  const std::string breakpoint = "0," + bare_hex(address) + ",4";
  ask_debugger("Z" + breakpoint);
  resume();
  await_stop();
  ask_debugger("z" + breakpoint);
}

void Qemu::run_demo_kernel_to_its_end() {
  await("Demo kernel done\r\n");
  await_stop();
}

void Qemu::await(std::string_view text) {
  resume();
  process_.console().read_until(text);
}

void Qemu::type(std::string_view text) { process_.console().send(text); }

Bytes Qemu::read_memory(uint32_t address, uint32_t size) {
  Bytes bytes;
  while (bytes.size() < size) {
    // 2500 bytes take three packets, of 1024, 1024 and 452.
    const size_t count = std::min<size_t>(size - bytes.size(), bytes_per_packet);
    const std::string digits =
        ask_debugger("m" + bare_hex(address + bytes.size()) + "," + bare_hex(count));
    for (size_t i = 0; i < count; ++i) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16)));
    }
  }
  return bytes;
}

void Qemu::write_memory(uint32_t address, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const size_t count = std::min<size_t>(bytes.size(), bytes_per_packet);
    std::string packet = "M" + bare_hex(address) + "," + bare_hex(count) + ":";
    for (const uint8_t byte : bytes.first(count)) {
      packet += two_hex_digits(byte);
    }
    ask_debugger(packet);
    address += count;
    bytes = bytes.subspan(count);
  }
}

uint64_t Qemu::instruction_count() {
  monitor_.send(R"({"execute": "query-replay"})");
  // Skip to the number, then take the text up to the brace. stoull stops at the first character
  // that is no digit.
  monitor_.read_until(R"("icount": )");
  return std::stoull(monitor_.read_until("}"));
}

std::string Qemu::console() {
  static const std::regex terminal_control(R"(\r|\x1b\[[0-9;=?]*[A-Za-z])");
  return std::regex_replace(process_.console().transcript(), terminal_control, "");
}

void Qemu::resume() {
  if (!running_) {
    // The answer to "c" comes only when the machine stops, so await_stop() reads it, not
    // ask_debugger().
    send_packet("c");
    running_ = true;
  }
}

void Qemu::await_stop() {
  receive_packet();
  running_ = false;
}

// GDB's remote protocol: "$", the packet, "#" and its checksum.
void Qemu::send_packet(const std::string& packet) {
  // The cast keeps the sum modulo 256: "c" alone is sent as "$c#63".
  const auto checksum = static_cast<uint8_t>(std::accumulate(packet.begin(), packet.end(), 0));
  debugger_.send("$" + packet + "#" + two_hex_digits(checksum));
}

std::string Qemu::receive_packet() {
  // This also skips acknowledgements and the two checksum digits left over from the previous
  // packet.
  debugger_.read_until("$");
  std::string packet = debugger_.read_until("#");
  debugger_.send("+");
  return packet;
}

std::string Qemu::ask_debugger(const std::string& packet) {
  send_packet(packet);
  std::string answer = receive_packet();
  // An empty answer means that the stub doesn't support the packet, and "E" starts an error code.
  if (answer.empty() || answer.starts_with('E')) {
    throw std::runtime_error("QEMU's debugger stub refused " + packet.substr(0, 24));
  }
  return answer;
}
