#pragma once
// A draw that hands out given numbers in order and records the ranges asked
// for; running out of numbers fails the test instead of looping.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "duel/board.hpp"

namespace hf::testing {

struct ScriptedDraw {
  explicit ScriptedDraw(std::vector<int> v) : values(std::move(v)) {}
  std::vector<int> values;
  size_t next = 0;
  std::vector<std::pair<int, int>> ranges;

  duel::Draw Fn() {
    return [this](int min, int maxExclusive) {
      ranges.emplace_back(min, maxExclusive);
      if (next >= values.size()) throw std::runtime_error("the scripted draw ran out of numbers");
      const int v = values[next++];
      EXPECT_GE(v, min);
      EXPECT_LT(v, maxExclusive);
      return v;
    };
  }
};

}  // namespace hf::testing
