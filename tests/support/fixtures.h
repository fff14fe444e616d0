// Data and helpers that tests of several kinds share.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tools/files.h"
#include "tools/image_builder.h"

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

inline Bytes operator+(Bytes left, const Bytes& right) {
  append(left, right);
  return left;
}

Bytes le16(uint16_t value);
Bytes le32(uint32_t value);
Bytes le_words(std::initializer_list<uint32_t> values);
Bytes slice(const Bytes& bytes, size_t offset, size_t size);

// The same on every run.
Bytes random_bytes(size_t size, uint32_t seed = 1);

// Compresses like a program: literals, matches near and far, repeats, and BL instructions.
Bytes code_like_bytes(size_t size);

// Compiles the contents of a root node with dtc. `preamble` goes before that node.
Bytes compile_tree(const std::string& root, const std::string& preamble = "");

// A tree whose only memory node has this range.
Bytes tree_with_memory(uint32_t start, uint32_t size);

// Overwrites the length of the first property of a node.
Bytes with_property_length(Bytes tree, const char* node, int32_t length);

// An image of the demo kernel.
const BootImage& demo_image();

// For TEST_P: names each case by its `name` member.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};
