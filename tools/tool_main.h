#pragma once

#include <exception>
#include <iostream>

#include "tools/process.h"

// Runs a tool that the Makefile calls with `count` arguments, and reports what it throws.
inline int run_tool(int argc, char** argv, int count, void (*tool)(const Arguments&)) {
  if (argc != count + 1) {
    std::cerr << argv[0] << " is run by make: see 'make help'\n";
    return 2;
  }
  try {
    std::cout << std::unitbuf;
    tool({argv + 1, argv + argc});
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
  }
}
