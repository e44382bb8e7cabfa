// How the host tells a whole decode from one that lost items: the items of
// a run that was not stopped end with the line decoder's (range end, 0);
// and when a report text in its mapping may have been cut.
#include <gtest/gtest.h>

#include <vector>

#include "host/decode/lost_parts.h"
#include "host/report/report_source.h"

namespace {

using lxhost::CheckItemsWhole;
using lxhost::DecodeRange;
using lxhost::LostParts;

struct ItemsCase {
  const char* name;
  std::vector<uint32_t> codes;
  std::vector<int64_t> positions;
  size_t refusedByHost;
  bool lost;
  int64_t endsAt;
};

class ItemsWhole : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(ItemsWhole, OnlyWhenTheClosingItemIsThere) {
  const ItemsCase& c = GetParam();
  LostParts lost;
  CheckItemsWhole(c.codes.data(), c.positions.data(), c.codes.size(), DecodeRange{100, 900}, c.refusedByHost,
                  lost);
  EXPECT_EQ(lost.items, c.lost);
  EXPECT_EQ(lost.Any(), c.lost);
  if (c.lost) {
    EXPECT_EQ(lost.itemsEndAt, c.endsAt);
    EXPECT_EQ(lost.rangeEnd, 900);
    EXPECT_NE(lost.Describe().find("range end 900"), std::string::npos) << lost.Describe();
  } else {
    EXPECT_EQ(lost.Describe(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ItemsWhole,
    ::testing::Values(ItemsCase{"Whole", {0, 0x10000000, 0}, {100, 400, 900}, 0, false, 0},
                      ItemsCase{"OnlyTheTwoGaps", {0, 0}, {100, 900}, 0, false, 0},
                      ItemsCase{"EndsBeforeTheRangeEnd", {0, 0x10000000}, {100, 400}, 0, true, 400},
                      ItemsCase{"LastItemAtTheEndIsNoGap", {0, 0x10000000}, {100, 900}, 0, true, 900},
                      ItemsCase{"NoItemsAtAll", {}, {}, 0, true, 100},
                      ItemsCase{"HostStoreRefusedSome", {0, 0}, {100, 900}, 3, true, 900}),
    [](const auto& info) { return std::string(info.param.name); });

struct HandOverCase {
  const char* name;
  int analysisResult;
  DecodeRange range;
  bool lost;
};

class HandedOver : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(HandedOver, NothingOverARangeThatIsNotEmptyIsALoss) {
  const HandOverCase& c = GetParam();
  LostParts lost;
  lxhost::CheckItemsHandedOver(c.analysisResult, c.range, lost);
  EXPECT_EQ(lost.Any(), c.lost);
  if (c.lost) {
    EXPECT_NE(lost.Describe().find("handed over none over the decode range 100..900"), std::string::npos)
        << lost.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Analysis, HandedOver,
                         ::testing::Values(HandOverCase{"ItemsOverARange", 12, {100, 900}, false},
                                           HandOverCase{"NoneOverARange", 0, {100, 900}, true},
                                           HandOverCase{"NoneOverAnEmptyRange", 0, {500, 500}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpectedRange, FollowsTheMarkersAndSwapsThem) {
  lx::SettingsRecord settings{};
  settings.markers[0] = 5000;  // tail
  settings.markers[2] = 7000;  // cursor A
  settings.option1 = 0;        // head to tail
  EXPECT_EQ(lxhost::ExpectedRange(settings).start, 0);
  EXPECT_EQ(lxhost::ExpectedRange(settings).end, 5000);
  settings.option1 = 2u << lx::option1::kStartMarkerShift;  // A to tail: exchanged
  EXPECT_EQ(lxhost::ExpectedRange(settings).start, 5000);
  EXPECT_EQ(lxhost::ExpectedRange(settings).end, 7000);
  settings.option1 = 9u << lx::option1::kEndMarkerShift;  // no such marker: 0
  EXPECT_EQ(lxhost::ExpectedRange(settings).end, 0);
}

struct CutCase {
  const char* name;
  size_t mappingSize;
  size_t textLength;
  bool mayBeCut;
};

class ReportCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ReportCut, WhenTheRoomLeftIsLessThanTheLongestRow) {
  EXPECT_EQ(lxhost::ReportMayBeCut(GetParam().mappingSize, GetParam().textLength), GetParam().mayBeCut);
}

INSTANTIATE_TEST_SUITE_P(Mappings, ReportCut,
                         ::testing::Values(CutCase{"ShortTextInABigMapping", 348'672, 15'760, false},
                                           CutCase{"FullMapping", 87'488, 87'400, true},
                                           CutCase{"LessThanOneLongRowLeft", 87'488, 70'000, true},
                                           CutCase{"SmallMappingEmpty", 512, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
