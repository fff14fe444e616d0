// QEMU's virt machine, watched through its serial port and steered through its debugger stub.
#pragma once

#include <cstdint>
#include <string>

#include "tools/process.h"

constexpr uint32_t virt_ram_start = 0x40000000;
constexpr char u_boot_path[] = "/usr/lib/u-boot/qemu_arm/u-boot.bin";

inline Arguments edk2_firmware() { return {"-bios", "/usr/share/AAVMF/AAVMF32_CODE.fd"}; }

class Qemu {
 public:
  // The machine waits at its reset vector.
  explicit Qemu(const Arguments& arguments);

  // These run it, and return once it has stopped again.
  void run_to(uint32_t address);
  void run_demo_kernel_to_its_end();

  // These let it run on.
  void await(std::string_view text);
  void type(std::string_view text);

  // These need it stopped. Addresses are the CPU's, so physical while its MMU is off.
  Bytes read_memory(uint32_t address, uint32_t size);
  void write_memory(uint32_t address, std::span<const uint8_t> bytes);
  uint64_t instruction_count();  // needs -icount

  // What the serial port has shown, without carriage returns and terminal controls.
  std::string console();

 private:
  void resume();
  void await_stop();
  void send_packet(const std::string& packet);
  std::string receive_packet();
  std::string ask_debugger(const std::string& packet);

  Channel debugger_;
  Channel monitor_;
  Process process_;
  bool running_ = false;
};
