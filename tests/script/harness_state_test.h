#ifndef HARNESS_STATE_TEST_H
#define HARNESS_STATE_TEST_H

// A test with a harness state of its own, closed after each case.

#include <gtest/gtest.h>

#include "tests/script/pluto_harness.h"

class HarnessStateTest : public testing::Test {
protected:
  void SetUp() override {
    _lpState = newHarnessState(&_memory);
    ASSERT_NE(_lpState, nullptr);
  }
  void TearDown() override {
    if (_lpState) lua_close(_lpState);
  }

  HarnessMemory _memory = {0, 0, 256u << 20, 0};
  lua_State *_lpState = nullptr;
};

#endif
