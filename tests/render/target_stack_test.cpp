#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/KTargetStack.h"

namespace {

// A target that records its begins and ends, as a back end's graphic would
// push itself and pop the stack.
struct Target {
  char cName;
  KTargetStack<Target> *lpStack;
  std::string *lpTrace;
  bool bCanEnd = true;

  void begin() {
    lpStack->push(this);
    *lpTrace += cName;
  }
  void end() {
    *lpTrace += '/';
    if (!bCanEnd) return;
    *lpTrace += cName;
    lpStack->popAndResume([](Target *lpOuter) { lpOuter->begin(); });
  }
};

std::string names(const KTargetStack<Target> &stack) {
  std::string s;
  for (int32_t i = 0; i < stack.depth(); i++) s += stack.at(i)->cName;
  return s;
}

// Sequences of begins ('a'..'e'), ends of the current target ('.'), frees
// ('-' then the name) and the frame's check ('!'), with the stack after and
// what each target saw: its name on a begin, '/' and its name on an end.
struct Case {
  const char *lpszSteps;
  const char *lpszStack;
  const char *lpszTrace;
};

class TargetStackCases : public testing::TestWithParam<Case> {};

TEST_P(TargetStackCases, NestsEndsAndForgets) {
  const Case &c = GetParam();
  KTargetStack<Target> stack;
  std::string trace;
  std::vector<Target> targets;
  for (char n = 'a'; n <= 'e'; n++) targets.push_back({n, &stack, &trace});
  targets[4].bCanEnd = false;  // 'e' cannot end (a lost device)
  for (const char *p = c.lpszSteps; *p; p++) {
    if (*p >= 'a' && *p <= 'e') {
      targets[*p - 'a'].begin();
    } else if (*p == '.') {
      if (Target *lpTop = stack.top()) lpTop->end();
    } else if (*p == '-') {
      p++;
      stack.remove(&targets[*p - 'a']);
    } else if (*p == '!') {
      stack.endAll([](Target *lpOpen) { lpOpen->end(); });
    }
  }
  EXPECT_EQ(names(stack), c.lpszStack) << c.lpszSteps;
  EXPECT_EQ(trace, c.lpszTrace) << c.lpszSteps;
}

INSTANTIATE_TEST_SUITE_P(
    TargetStack, TargetStackCases,
    testing::Values(
        Case{"", "", ""},
        Case{".", "", ""},
        Case{"a", "a", "a"},
        Case{"a.", "", "a/a"},
        // The outer target is begun again when the inner one ends.
        Case{"ab.", "a", "ab/ba"},
        Case{"ab..", "", "ab/ba/a"},
        // Four are kept: the oldest falls off a fifth begin.
        Case{"abcd", "dcba", "abcd"},
        Case{"abcda", "adcb", "abcda"},
        Case{"abcda....", "", "abcda/ad/dc/cb/b"},
        // The same target nested in itself: one entry ends at a time.
        Case{"aa.", "a", "aa/aa"},
        // A freed target leaves the stack wherever it is.
        Case{"abc-b", "ca", "abc"},
        Case{"aba-a", "b", "aba"},
        Case{"abc-c.", "a", "abc/ba"},
        // The frame's check ends every open target; one whose end cannot
        // run is taken off all the same.
        Case{"abc!", "", "abc/cb/ba/a"},
        Case{"ae!", "", "ae//a"},
        Case{"eeee!", "", "eeee////"}));

}  // namespace
