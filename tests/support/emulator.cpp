/*
 * Runs ARM code with a hook before each instruction, and handles CP15 accesses, barriers, HVC and
 * ERET itself instead of leaving them to Unicorn. `call` sets up registers and uses `run`, which
 * starts the engine; `step` then reports each fetch and either stops the engine, handles the
 * instruction and moves pc, or lets Unicorn execute it. CP15 writes, barriers, HVC and ERET are
 * logged in `operations` and passed to `on_operation`, while data accesses go to `on_access`.
 * Memory is mapped on first use.
 */
#include "tests/support/emulator.h"

#include <array>
#include <stdexcept>

#include "lib/bytes.h"

namespace {

constexpr uint32_t block_size = 0x10000;
constexpr uint32_t return_address = 0x3000'0000;
constexpr uint64_t step_limit = 20'000'000;

// opc1, CRn, CRm and opc2, written down here independently of the product's own list.
const std::string& cp15_name(uint32_t instruction) {
  static const std::map<std::array<uint32_t, 4>, std::string> names = {
      {{0, 0, 0, 0}, "MIDR"},           {{0, 0, 0, 1}, "CTR"},
      {{0, 0, 0, 5}, "MPIDR"},          {{0, 0, 1, 1}, "ID_PFR1"},
      {{0, 0, 1, 4}, "ID_MMFR0"},       {{0, 0, 1, 5}, "ID_MMFR1"},
      {{0, 1, 0, 0}, "SCTLR"},          {{0, 2, 0, 0}, "TTBR0"},
      {{0, 2, 0, 1}, "c2,c0,1"},        {{0, 2, 0, 2}, "TTBCR"},
      {{0, 3, 0, 0}, "DACR"},           {{0, 5, 0, 0}, "c5,c0,0"},
      {{0, 5, 0, 1}, "c5,c0,1"},        {{0, 6, 7, 0}, "c6,c7,0"},
      {{0, 6, 7, 1}, "c6,c7,1"},        {{0, 7, 0, 0}, "inv-unified"},
      {{0, 7, 5, 0}, "inv-I"},          {{0, 7, 5, 4}, "CP15ISB"},
      {{0, 7, 5, 6}, "BPIALL"},         {{0, 7, 6, 0}, "inv-D"},
      {{0, 7, 7, 0}, "inv-ID"},         {{0, 7, 10, 4}, "drain"},
      {{0, 7, 14, 0}, "flush-D"},       {{0, 7, 14, 1}, "DCCIMVAC"},
      {{0, 7, 14, 2}, "flush-index"},   {{0, 7, 14, 3}, "test-flush"},
      {{0, 7, 15, 0}, "flush-unified"}, {{0, 8, 7, 0}, "TLBIALL"},
      {{4, 0, 0, 0}, "VPIDR"},          {{4, 0, 0, 5}, "VMPIDR"},
      {{4, 1, 0, 0}, "HSCTLR"},         {{4, 1, 1, 0}, "HCR"},
      {{4, 1, 1, 1}, "HDCR"},           {{4, 1, 1, 2}, "HCPTR"},
      {{4, 1, 1, 3}, "HSTR"},           {{4, 12, 0, 0}, "HVBAR"},
      {{4, 12, 9, 5}, "ICC_HSRE"},      {{4, 12, 11, 0}, "ICH_HCR"},
  };
  // 0xEE070F3E, for example, gives {0, 7, 14, 1}, which is DCCIMVAC. An encoding that is not
  // listed throws.
  return names.at(
      {instruction >> 21 & 7, instruction >> 16 & 15, instruction & 15, instruction >> 5 & 7});
}

int unicorn_register(int number) {
  const int special[] = {UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
  return number < Emulator::sp ? UC_ARM_REG_R0 + number : special[number - Emulator::sp];
}

void check(uc_err error) {
  if (error != UC_ERR_OK) {
    throw std::runtime_error(uc_strerror(error));
  }
}

}  // namespace

Emulator::Emulator()
    : cp15{{"MIDR", 0x412FC0F1},
           {"CTR", 0x8444C004},
           {"ID_MMFR0", 0x10201105},
           {"ID_MMFR1", 0x20000000},
           {"SCTLR", 0x00C50058}} {
  check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &engine_));
  check(uc_ctl_set_cpu_model(engine_, UC_CPU_ARM_CORTEX_A15));
  // Mode 0x13 with aborts, IRQs and FIQs masked, in ARM state.
  const uint32_t svc_mode = 0x1D3;
  check(uc_reg_write(engine_, UC_ARM_REG_CPSR, &svc_mode));

  // Unicorn takes plain C function pointers, so the lambdas capture nothing and get the object
  // through the user-data argument.
  const uc_cb_hookcode_t fetch = [](uc_engine*, uint64_t address, uint32_t, void* self) {
    static_cast<Emulator*>(self)->step(address);
  };
  const uc_cb_hookmem_t access = [](uc_engine*, uc_mem_type type, uint64_t address, int size,
                                    int64_t, void* self) {
    static_cast<Emulator*>(self)->on_access(address, size, type == UC_MEM_WRITE);
  };
  const uc_cb_eventmem_t unmapped = [](uc_engine*, uc_mem_type, uint64_t address, int size, int64_t,
                                       void* self) {
    static_cast<Emulator*>(self)->provide(address, size);
    // Returning true makes Unicorn retry the access, now that the memory exists.
    return true;
  };
  const auto add_hook = [this](int type, auto callback) {
    uc_hook hook = 0;
    check(uc_hook_add(engine_, &hook, type, reinterpret_cast<void*>(callback), this, 1, 0));
  };
  add_hook(UC_HOOK_CODE, fetch);
  add_hook(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, access);
  add_hook(UC_HOOK_MEM_UNMAPPED, unmapped);
  provide(return_address, 4);
}

Emulator::~Emulator() { uc_close(engine_); }

void Emulator::provide(uint32_t address, uint32_t size) {
  for (uint32_t block = address / block_size; block <= (address + size - 1) / block_size; ++block) {
    // A block already mapped is left alone, so its contents survive. A range may straddle blocks:
    // 2 bytes at 0xFFFF need blocks 0 and 1.
    if (mapped_.insert(block).second) {
      const uint32_t start = block * block_size;
      check(uc_mem_map(engine_, start, block_size, UC_PROT_ALL));
      check(uc_mem_write(engine_, start, Bytes(block_size, 0xA5).data(), block_size));
    }
  }
}

void Emulator::write(uint32_t address, const Bytes& bytes) {
  provide(address, bytes.size());
  check(uc_mem_write(engine_, address, bytes.data(), bytes.size()));
}

Bytes Emulator::read(uint32_t address, uint32_t size) {
  provide(address, size);
  Bytes bytes(size);
  check(uc_mem_read(engine_, address, bytes.data(), size));
  return bytes;
}

// Unlike `read`, this maps nothing, and it throws if the address is not mapped yet.
uint32_t Emulator::read_word(uint32_t address) {
  uint8_t bytes[4];
  check(uc_mem_read(engine_, address, bytes, sizeof(bytes)));
  return load_le<uint32_t>(bytes);
}

std::string Emulator::read_text(uint32_t address) {
  const Bytes bytes = read(address, 256);
  return {bytes.begin(), std::find(bytes.begin(), bytes.end(), 0)};
}

uint32_t Emulator::reg(int number) {
  uint32_t value = 0;
  check(uc_reg_read(engine_, unicorn_register(number), &value));
  return value;
}

void Emulator::set_reg(int number, uint32_t value) {
  check(uc_reg_write(engine_, unicorn_register(number), &value));
}

uint32_t Emulator::run(uint32_t start, const std::set<uint32_t>& ends) {
  ends_ = ends;
  steps_ = 0;
  // The end address given here is not relied on: `step` does the stopping, at one of `ends_`, a
  // branch to itself or the step limit.
  check(uc_emu_start(engine_, start, UINT32_MAX, 0, 0));
  EXPECT_LT(steps_, step_limit) << "the code does not end";
  return reg(pc);
}

uint32_t Emulator::call(uint32_t routine, const std::vector<uint32_t>& arguments) {
  // Arguments go in registers only, and sp is left as it is, so a routine that uses a stack needs
  // sp set before.
  for (int i = 0; i < std::ssize(arguments); ++i) {
    set_reg(i, arguments[i]);
  }
  set_reg(lr, return_address);
  // The routine's return lands on `return_address`, where `step` stops; a stop in a loop elsewhere
  // fails.
  EXPECT_EQ(run(routine, {return_address}), return_address);
  return reg(0);
}

void Emulator::step(uint32_t address) {
  constexpr uint32_t branch_to_itself = 0xEAFFFFFE;
  on_fetch(address);
  const uint32_t instruction = read_word(address);
  // An end is reported to `on_fetch`, but its instruction does not run.
  if (ends_.contains(address) || instruction == branch_to_itself || ++steps_ >= step_limit) {
    uc_emu_stop(engine_);
  } else if (instruction == 0xE160006E) {
    record("eret", 0, false);
    set_reg(pc, reg(lr));
  } else if (emulate(instruction)) {
    // Writing pc inside the hook makes Unicorn continue there, so the instruction itself is not
    // executed.
    set_reg(pc, address + 4);
  }
}

// Returns false for an instruction that is left to Unicorn.
bool Emulator::emulate(uint32_t instruction) {
  // Matches unconditional register transfers with coprocessor 15. Bit 20 is outside the mask, so
  // reads and writes both match.
  if ((instruction & 0xFF000F10) == 0xEE000F10) {
    emulate_cp15(instruction);
  } else if (instruction == 0xF57FF04F || instruction == 0xF57FF06F) {
    record(instruction == 0xF57FF04F ? "dsb" : "isb", 0, false);
  } else if (instruction == 0xE1400070) {
    record("hvc", 0, false);
  } else if (claims_hyp_mode && (instruction & 0xFFFF0FFF) == 0xE10F0000) {
    // The mask leaves out bits 12 to 15, the destination register. 0x1DA is the starting 0x1D3
    // with its mode changed to HYP.
    set_reg(static_cast<int>(instruction >> 12 & 15), 0x1DA);
  } else {
    return false;
  }
  return true;
}

void Emulator::emulate_cp15(uint32_t instruction) {
  const std::string& name = cp15_name(instruction);
  const auto number = static_cast<int>(instruction >> 12 & 15);
  const uint32_t crn = instruction >> 16 & 15;
  const bool is_read = (instruction & 1 << 20) != 0;

  if (name == "test-flush") {  // reports a clean cache every third time
    record(name, 0, false);
    // Bit 30 is the Z flag, which a loop around this instruction can test to see whether to go on.
    const uint32_t flags = ++cp15[name] % 3 == 0 ? 1 << 30 : 0;
    check(uc_reg_write(engine_, UC_ARM_REG_APSR_NZCV, &flags));
  } else if (is_read) {
    set_reg(number, cp15[name]);
  } else {
    // A write to a read-only register changes nothing but is still logged.
    if (!read_only.contains(name)) {
      cp15[name] = reg(number);
    }
    const bool is_maintenance = crn == 7 || crn == 8;
    // Cache and TLB operations (CRn 7 and 8) are logged without their operand, except for the two
    // where it is the address or index to work on. `on_operation` gets the value in either case.
    record(name, reg(number), !is_maintenance || name == "DCCIMVAC" || name == "flush-index");
  }
}

void Emulator::record(const std::string& name, uint32_t value, bool value_matters) {
  operations.push_back(value_matters ? name + "=" + hex(value) : name);
  on_operation(name, value);
}
