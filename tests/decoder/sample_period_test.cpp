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

}  // namespace
