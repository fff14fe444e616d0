// Included ahead of every file that is compiled for the target.
//
// Hidden symbols are reached relative to the program counter, which works wherever the image
// lies. -fvisibility=hidden would cover only definitions; the pragma covers declarations too.
//
// GCC sends inline variables through the global offset table all the same, unless it compiles a
// whole program. So constants that several programs share are plain constexpr.
#pragma once

#pragma GCC visibility push(hidden)
