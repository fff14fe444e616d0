// The properties under /chosen through which the kernel learns what the stub did.
#pragma once

constexpr char chosen_bootargs[] = "bootargs";

// 64 bits each
constexpr char chosen_initrd_start[] = "vorix,initrd-start";
constexpr char chosen_initrd_end[] = "vorix,initrd-end";
constexpr char chosen_system_table[] = "vorix,uefi-system-table";
constexpr char chosen_mmap_start[] = "vorix,uefi-mmap-start";

// 32 bits each
constexpr char chosen_mmap_size[] = "vorix,uefi-mmap-size";
constexpr char chosen_mmap_desc_size[] = "vorix,uefi-mmap-desc-size";
constexpr char chosen_mmap_desc_ver[] = "vorix,uefi-mmap-desc-ver";
