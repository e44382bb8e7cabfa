// The group in assembly on its own: what each of the symbol decoder's
// verdicts leaves of a complete group for the next bit.
#include "decoder/group_assembly.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lx::GroupOutcome;

// Bits 1, 0, 1, 1, 0 beginning at 100, 200, ... 500: the group 0b01101.
constexpr uint32_t kFirstGroup = 0x0D;

struct VerdictCase {
  const char* name;
  GroupOutcome outcome;
  uint64_t countAfterNextBit;
  bool completeAfterNextBit;
  uint32_t bitsAfterNextBit;     // looked at while the count is at most 5
  int64_t oldestAfterNextBit;    // the start of the oldest bit listed
};

class GroupAssemblyVerdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(GroupAssemblyVerdicts, LeaveTheBitsTheNextGroupIsMadeOf) {
  const VerdictCase& c = GetParam();
  lx::GroupAssembly group;
  int64_t start = 100;
  for (uint32_t bit = 0; bit < lx::GroupAssembly::kGroupBits; ++bit, start += 100)
    group.AddBitIf(1, ((kFirstGroup >> bit) & 1) << 4, start);
  ASSERT_TRUE(group.IsComplete());
  ASSERT_EQ(group.Bits(), kFirstGroup);
  ASSERT_EQ(group.StartOfComplete(), 100);
  group.AddBitIf(0, 0, 550);  // a step that adds no bit changes nothing
  ASSERT_EQ(group.Bits(), kFirstGroup);

  group.Apply(c.outcome);
  group.AddBitIf(1, 16, 600);  // a 1
  EXPECT_EQ(group.Count(), c.countAfterNextBit);
  EXPECT_EQ(group.IsComplete(), c.completeAfterNextBit);
  if (c.countAfterNextBit <= lx::GroupAssembly::kGroupBits) {
    EXPECT_EQ(group.Bits(), c.bitsAfterNextBit);
  }
  EXPECT_EQ(group.OldestStart(), c.oldestAfterNextBit);
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, GroupAssemblyVerdicts,
    testing::Values(
        // The starts stay listed: only the newest five count.
        VerdictCase{"ConsumedStartsAFreshGroup", GroupOutcome::Consumed, 1, false, 1, 200},
        VerdictCase{"ConsumedWithResetForgetsTheStarts", GroupOutcome::ConsumedWithReset, 1, false, 1, 600},
        VerdictCase{"AbortedForgetsTheStarts", GroupOutcome::Aborted, 1, false, 1, 600},
        // Bits 0, 1, 1, 0 of the group, then the new 1: 0b10110.
        VerdictCase{"SlideDropsTheOldestBit", GroupOutcome::Slide, 5, true, 0x16, 200},
        VerdictCase{"IgnoredNeverCompletesAgain", GroupOutcome::Ignored, 6, false, 0, 200}),
    [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

TEST(GroupAssembly, CompletingFourBitsPutsTheMissingFirstBitBeforeThem) {
  lx::GroupAssembly group;
  // The last four bits of J (0, 0, 1, 1), the first one lost.
  const uint32_t lastFour[] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) group.AddBitIf(1, lastFour[i] << 4, 200 + 100 * i);
  ASSERT_EQ(group.Bits(), 0x0Cu);
  group.CompleteWithFirstAt(0x18, 100);
  EXPECT_TRUE(group.IsComplete());
  EXPECT_EQ(group.Bits(), 0x18u);
  EXPECT_EQ(group.StartOfComplete(), 100);
  group.Clear();
  EXPECT_EQ(group.Count(), 0u);
  EXPECT_EQ(group.OldestStart(), 0);
}

}  // namespace
