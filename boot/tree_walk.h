#pragma once

constexpr int endless_walk = 0;

// libfdt takes a property's length as signed, so a damaged one can lead its walk backwards and for
// ever round in a circle. Ask this before letting it search a tree from outside. Gives the offset
// at which the structure block ends, libfdt's negative error, or endless_walk.
int tree_walk_end(const void* tree);
