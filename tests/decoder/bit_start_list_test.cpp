// The bit-start list against a plain model (a deque of at most five, oldest
// first) over a long scripted run of its operations, including stretches of
// many more than five positions without a Clear, and appends that add
// nothing.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "decoder/group_assembly.h"

namespace {

struct ModelList {
  std::deque<int64_t> starts;
  void PushBack(int64_t p) {
    starts.push_back(p);
    if (starts.size() > lx::BitStartList::kCapacity) starts.pop_front();
  }
  void PushFront(int64_t p) {
    starts.push_front(p);
    if (starts.size() > lx::BitStartList::kCapacity) starts.pop_back();
  }
  int64_t Oldest() const { return starts.empty() ? 0 : starts.front(); }
};

TEST(BitStartList, FollowsTheModelThroughEveryOperation) {
  lx::BitStartList list;
  ModelList model;
  std::mt19937 random(7);
  int64_t position = 100;
  for (int step = 0; step < 20000; ++step) {
    const unsigned op = random() % 100;
    ++position;
    if (op < 70) {
      list.PushBackIf(position, 1);
      model.PushBack(position);
    } else if (op < 85) {
      list.PushBackIf(position, 0);  // adds nothing
    } else if (op < 95) {
      list.PushFront(-position);
      model.PushFront(-position);
    } else if (op < 98 || step > 19000) {
      // Long stretches without a Clear first, then frequent ones.
      list.Clear();
      model.starts.clear();
    }
    ASSERT_EQ(list.Count(), model.starts.size()) << "step " << step;
    ASSERT_EQ(list.IsEmpty(), model.starts.empty()) << "step " << step;
    ASSERT_EQ(list.Oldest(), model.Oldest()) << "step " << step;
    if (model.starts.size() == lx::BitStartList::kCapacity) {
      ASSERT_EQ(list.OldestOfFull(), model.Oldest()) << "step " << step;
    }
  }
}

TEST(BitStartList, PushFrontOnAFullListDropsTheNewest) {
  lx::BitStartList list;
  for (int64_t p = 1; p <= 7; ++p) list.PushBackIf(p, 1);  // holds 3..7
  list.PushFront(2);                                   // 2..6
  EXPECT_EQ(list.Count(), 5u);
  EXPECT_EQ(list.Oldest(), 2);
  list.PushBackIf(8, 1);  // 3..6, 8
  EXPECT_EQ(list.Oldest(), 3);
}

}  // namespace
