// The rules of a position-independent image that neither compiler nor linker enforces.
#pragma once

#include "tools/elf_file.h"

// Throws with a line for each breach, which says what to do about it.
void check_image(const ElfFile& elf, const Bytes& image);
