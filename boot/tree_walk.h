#pragma once

// libfdt takes a property's length as signed, so a damaged one can lead its walk backwards and for
// ever round in a circle. Ask this before letting it search a tree from outside.
bool tree_walk_ends(const void* tree);
