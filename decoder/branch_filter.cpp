#include "decoder/branch_filter.h"

#include "lib/align.h"

uint32_t arm_branch_unfilter(const branch_filter_state& state, uint8_t* bytes, uint32_t size) {
  constexpr uint32_t instruction_size = 4;
  constexpr uint32_t pc_lead = 8;  // a branch counts from its own address plus this
  constexpr uint8_t opcode_bl = 0xEB;

  const uint32_t whole = align_down(size, instruction_size);
  const uint32_t first_pc = state.stream_pos + pc_lead;
  for (uint8_t* word = bytes; word != bytes + whole; word += instruction_size) {
    if (word[3] == opcode_bl) [[unlikely]] {
      const uint32_t pc = first_pc + static_cast<uint32_t>(word - bytes);
      const uint32_t target = (word[0] | word[1] << 8 | word[2] << 16) << 2;
      const uint32_t offset = (target - pc) >> 2;
      word[0] = static_cast<uint8_t>(offset);
      word[1] = static_cast<uint8_t>(offset >> 8);
      word[2] = static_cast<uint8_t>(offset >> 16);
    }
  }
  return whole;
}
