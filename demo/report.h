// The parts of the demo kernel's report.
#pragma once

#include <cstdint>

// Writes to the serial port of QEMU's virt machine.
void print(const char* format, ...);

// What /chosen says of the firmware; all zero after a plain boot loader.
struct firmware_handover {
  uint32_t system_table;
  uint32_t map_start;
  uint32_t map_size;
  uint32_t descriptor_size;
};

firmware_handover report_device_tree(uint32_t address);
void report_configuration_tables(const firmware_handover& firmware);
