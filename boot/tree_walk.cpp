#include "boot/tree_walk.h"

#include <libfdt.h>

int tree_walk_end(const void* tree) {
  int next = 0;
  for (int offset = 0; fdt_next_tag(tree, offset, &next) != FDT_END; offset = next) {
    if (next <= offset) {
      return endless_walk;
    }
  }
  return next;
}
