// An ARM CPU under Unicorn whose CP15 is ours: the tests say what it reads and see what it is told.
#pragma once

#include <unicorn/unicorn.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "tests/support/fixtures.h"

class Emulator {
 public:
  static constexpr int sp = 13;
  static constexpr int lr = 14;
  static constexpr int pc = 15;

  // Starts in SVC mode. All memory exists, and is dirty until written.
  Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  ~Emulator();

  void write(uint32_t address, const Bytes& bytes);
  Bytes read(uint32_t address, uint32_t size);
  uint32_t read_word(uint32_t address);
  std::string read_text(uint32_t address);

  uint32_t reg(int number);
  void set_reg(int number, uint32_t value);

  // Runs until it reaches one of `ends` or a branch to itself, and returns that address.
  uint32_t run(uint32_t start, const std::set<uint32_t>& ends);

  // Calls a routine, which must return, with arguments in r0 onward. Returns r0.
  uint32_t call(uint32_t routine, const std::vector<uint32_t>& arguments = {});

  // By name. At first, those of a Cortex-A15 with MMU and caches off.
  std::map<std::string, uint32_t> cp15;
  std::set<std::string> read_only;

  // Unicorn has no HYP mode: this only makes the CPSR read so. ERET always returns to lr.
  bool claims_hyp_mode = false;

  // CP15 writes and barriers, in order: "SCTLR=0x1005", "TLBIALL", "isb".
  std::vector<std::string> operations;

  std::function<void(uint32_t address)> on_fetch = [](uint32_t) {};
  std::function<void(uint32_t address, int size, bool is_write)> on_access = [](uint32_t, int,
                                                                                bool) {};
  std::function<void(const std::string& name, uint32_t value)> on_operation = [](const std::string&,
                                                                                 uint32_t) {};

 private:
  void provide(uint32_t address, uint32_t size);
  void step(uint32_t address);
  bool emulate(uint32_t instruction);
  void emulate_cp15(uint32_t instruction);
  void record(const std::string& name, uint32_t value, bool value_matters);

  uc_engine* engine_ = nullptr;
  std::set<uint32_t> mapped_;
  std::set<uint32_t> ends_;
  uint64_t steps_ = 0;
};
