// The sample period the line decoder times edges with: whole picoseconds,
// truncated, and 0 for rates it cannot time.
#include "decoder/sample_period.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PeriodCase {
  const char* name;
  int64_t sampleRate;
  int64_t picoseconds;
};

class SamplePeriod : public testing::TestWithParam<PeriodCase> {};

TEST_P(SamplePeriod, IsTheTruncatedPeriod) {
  EXPECT_EQ(lx::PicosecondsPerSample(GetParam().sampleRate), GetParam().picoseconds);
}

INSTANTIATE_TEST_SUITE_P(Rates, SamplePeriod,
                         testing::Values(PeriodCase{"Rate100MSps", 100'000'000, 10'000},
                                         PeriodCase{"Rate400MSps", 400'000'000, 2'500},
                                         PeriodCase{"ThirdsTruncated", 3, 333'333'333'333},
                                         PeriodCase{"SeventhsTruncated", 7, 142'857'142'857},
                                         PeriodCase{"JustBelowOnePicosecond", 999'999'999'999, 1},
                                         PeriodCase{"OnePicosecond", 1'000'000'000'000, 1},
                                         PeriodCase{"AboveATeraSample", 1'000'000'000'001, 0},
                                         PeriodCase{"ZeroRate", 0, 0},
                                         PeriodCase{"NegativeRate", -100'000'000, 0}),
                         [](const testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

// A rate is too low for half bits once its truncated period passes the
// half-bit window's upper end; the boundary is on the truncated period.
struct HalfBitCase {
  const char* name;
  int64_t sampleRate;
  bool tooLow;
};

class HalfBitRate : public testing::TestWithParam<HalfBitCase> {};

TEST_P(HalfBitRate, IsTooLowPastTheWindow) {
  EXPECT_EQ(lx::RateTooLowForHalfBits(GetParam().sampleRate), GetParam().tooLow);
}

INSTANTIATE_TEST_SUITE_P(Rates, HalfBitRate,
                         testing::Values(HalfBitCase{"PeriodOnePastTheWindow", 16'666'388, true},
                                         HalfBitCase{"PeriodAtTheWindowEnd", 16'666'389, false},
                                         HalfBitCase{"Rate100MSps", 100'000'000, false},
                                         HalfBitCase{"Rate1MSps", 1'000'000, true},
                                         HalfBitCase{"AboveATeraSample", 1'000'000'000'001, false},
                                         HalfBitCase{"ZeroRate", 0, true},
                                         HalfBitCase{"NegativeRate", -1, true}),
                         [](const testing::TestParamInfo<HalfBitCase>& info) { return std::string(info.param.name); });

}  // namespace
