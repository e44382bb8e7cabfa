// The decode driver and the entry points behind Analysis, DecodeProc and
// ReportProc: the range from the markers, the start check, what Analysis
// hands over and when it reports, the host's result store, the CRC table.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/item_codes.h"
#include "frame/entry_points.h"
#include "frame/module_state.h"
#include "host/plugin/result_store.h"
#include "platform/shared_mapping.h"
#include "tests/decoder/decode_harness.h"
#include "tests/process_holds.h"
#include "tests/report/report_sink.h"

namespace lx::testing {
namespace {

namespace cg = code_group;
using std::vector;

constexpr uint32_t Markers(uint32_t start, uint32_t end) {
  return start << option1::kStartMarkerShift | end << option1::kEndMarkerShift;
}

// A capture with a few BEACON bursts, 20,000 samples long.
lxhost::Capture BeaconCapture() {
  return EdgeCapture(BurstEdges({{cg::kN, cg::kN}, {cg::kN}, {cg::kN, cg::kN, cg::kN}}), 20'000);
}

// --- The range from the markers ---------------------------------------------

struct RangeCase {
  const char* name;
  uint32_t markers;  // option word 1 bits 24-31
  vector<int64_t> positions;  // marker positions 0..6
  int64_t start;
  int64_t end;
};

class DecodeRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DecodeRange, OpensAndClosesWithTheRangeGaps) {
  const RangeCase& c = GetParam();
  DecodeHarness harness(BeaconCapture());
  for (size_t m = 0; m < c.positions.size(); ++m) harness.Settings().markers[m] = c.positions[m];
  harness.Settings().option1 |= c.markers;
  const vector<Item> items = harness.Decode();
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items.front(), (Item{c.start, item::kGap}));
  EXPECT_EQ(items.back(), (Item{c.end, item::kGap}));
  EXPECT_EQ(harness.Decoder().RangeStart(), c.start);
  EXPECT_EQ(harness.Decoder().RangeEnd(), c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, DecodeRange,
    ::testing::Values(
        // The buffer head is position 0 whatever marker 0 holds; the buffer
        // tail is marker 0.
        RangeCase{"HeadToTail", Markers(0, 0), {15'000}, 0, 15'000},
        RangeCase{"TriggerToCursorA", Markers(1, 2), {20'000, 1'000, 9'000}, 1'000, 9'000},
        RangeCase{"StartAfterEndIsExchanged", Markers(2, 1), {20'000, 1'000, 9'000}, 1'000, 9'000},
        RangeCase{"CursorEToTail", Markers(6, 0), {20'000, 0, 0, 0, 0, 0, 4'000}, 4'000, 20'000},
        RangeCase{"EqualMarkers", Markers(3, 4), {20'000, 0, 0, 5'000, 5'000}, 5'000, 5'000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeDriver, StartCheckRefusalDecodesNothingAndStartsNoPcapFile) {
  QTemporaryDir dir;
  const std::string directory = dir.path().toStdString() + "/";
  StoreHostMessage(message::kDirectory, directory.c_str());
  DecodeHarness harness(BeaconCapture());
  harness.Settings().startCheck = &RefuseDecode;
  harness.Settings().option3 = option3::kExportPcap;
  EXPECT_TRUE(harness.Decode().empty());
  EXPECT_FALSE(harness.Decoded());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  ResetHostInfo();
}

TEST(DecodeDriver, AbortedRunClosesItsPcapFile) {
  QTemporaryDir dir;
  const std::string directory = dir.path().toStdString() + "/";
  StoreHostMessage(message::kDirectory, directory.c_str());
  DecodeHarness harness(BeaconCapture());
  harness.Settings().option3 = option3::kExportPcap;
  harness.AbortFlag() = 1;
  harness.Decode();
  const QStringList files = QDir(dir.path()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QString file = dir.path() + "/" + files[0];
  EXPECT_EQ(QFileInfo(file).size(), 24);  // the global header
  EXPECT_FALSE(lxtest::ProcessHolds(file.toStdString())) << "the decoder still holds its file";
  ResetHostInfo();
}

// --- Analysis ------------------------------------------------------------------

class AnalysisEntry : public ::testing::Test {
 protected:
  void SetUp() override { CreateGlobalDecoder(); }
  void TearDown() override { DestroyGlobalDecoder(); }
  VmXBase_T1S& Global() { return *GlobalDecoder(); }
};

TEST_F(AnalysisEntry, HandsOverTheFinalisedArraysAndSetsProgress) {
  DecodeHarness harness(BeaconCapture());
  SettingsRecord& s = harness.Settings();
  s.rowCallback = &lxtest::CollectRow;
  lxtest::RowCallbackLines().Clear();
  const int count = RunAnalysis(&s);
  const vector<Item> expected = DecodeHarness(BeaconCapture()).Decode();
  ASSERT_EQ(count, static_cast<int>(expected.size()));
  ASSERT_NE(s.itemCodes, nullptr);
  ASSERT_NE(s.positions, nullptr);
  for (int i = 0; i < count; ++i) EXPECT_EQ((Item{s.positions[i], s.itemCodes[i]}), expected[static_cast<size_t>(i)]);
  EXPECT_EQ(s.progress, 1000);
  // No report name, no report, even with a row callback to take one.
  EXPECT_TRUE(lxtest::RowCallbackLines().lines.empty());
  EXPECT_EQ(lxtest::RowCallbackLines().endCalls, 0);
}

TEST_F(AnalysisEntry, EmptyRangeReturnsZeroAndHandsNothingOver) {
  DecodeHarness harness(BeaconCapture());
  SettingsRecord& s = harness.Settings();
  s.option1 |= Markers(1, 2);
  s.markers[1] = s.markers[2] = 3'000;
  EXPECT_EQ(RunAnalysis(&s), 0);
  EXPECT_EQ(s.itemCodes, nullptr);
  EXPECT_EQ(s.progress, 0);
}

TEST_F(AnalysisEntry, RefusedRunReturnsZeroButRewritesTheColumnWidths) {
  DecodeHarness harness(BeaconCapture());
  SettingsRecord& s = harness.Settings();
  s.startCheck = &RefuseDecode;
  s.option1 = 0;  // PHY-only widths
  ColumnWidths().fill(7);
  EXPECT_EQ(RunAnalysis(&s), 0);
  EXPECT_EQ(s.progress, 0);
  EXPECT_EQ((vector<int32_t>(ColumnWidths().begin(), ColumnWidths().begin() + 4)),
            (vector<int32_t>{100, 180, 200, 0}));
}

TEST_F(AnalysisEntry, FullReportWidthsWithMacData) {
  DecodeHarness harness(BeaconCapture());
  RunAnalysis(&harness.Settings());
  EXPECT_EQ((vector<int32_t>(ColumnWidths().begin(), ColumnWidths().begin() + 12)),
            (vector<int32_t>{100, 130, 130, 80, 80, 80, 100, 100, 180, 80, 200, 0}));
}

struct ReportRuleCase {
  const char* name;
  bool withContext;
  bool abortBeforeRun;  // leaves a single item
  bool expectReport;
};

class AnalysisReport : public AnalysisEntry, public ::testing::WithParamInterface<ReportRuleCase> {};

// Without a callback context the last item (the closing gap) does not
// count: one item is no report. A report is a mapping of the name that the
// host can open while the decoder keeps it.
TEST_P(AnalysisReport, RunsOnlyWhenThereIsAnItemToReport) {
  const ReportRuleCase& c = GetParam();
  DecodeHarness harness(BeaconCapture(), c.withContext);
  SettingsRecord& s = harness.Settings();
  const std::string name = lxtest::UniqueMappingName("drv");
  lxtest::SetMappingName(s, name);
  harness.AbortFlag() = c.abortBeforeRun ? 1 : 0;
  const int count = RunAnalysis(&s);
  EXPECT_EQ(count == 1, c.abortBeforeRun);
  EXPECT_EQ(platform::SharedMapping::Open(name) != nullptr, c.expectReport);
  EXPECT_EQ(s.progress, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    NMinusOne, AnalysisReport,
    ::testing::Values(ReportRuleCase{"OneItemWithoutContext", false, true, false},
                      ReportRuleCase{"OneItemWithContext", true, true, true},
                      ReportRuleCase{"WholeRunWithoutContext", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnalysisBeforePluginInfo, ReturnsZeroAndTouchesNothing) {
  DestroyGlobalDecoder();
  DecodeHarness harness(BeaconCapture());
  SettingsRecord& s = harness.Settings();
  s.progress = 123;
  ColumnWidths().fill(7);
  EXPECT_EQ(RunAnalysis(&s), 0);
  EXPECT_EQ(s.progress, 123);
  EXPECT_EQ(s.itemCodes, nullptr);
  EXPECT_EQ(ColumnWidths()[0], 7);
}

// --- DecodeProc and ReportProc ---------------------------------------------------

TEST(DecodeProcEntry, DecodesIntoTheHostsStore) {
  DecodeHarness harness(BeaconCapture());
  lxhost::HostResultStore store;
  EXPECT_EQ(RunDecodeProc(&harness.Settings(), store.Interface()), 1);
  const vector<Item> expected = DecodeHarness(BeaconCapture()).Decode();
  ASSERT_EQ(store.Codes().size(), expected.size());
  ASSERT_EQ(store.Positions().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ((Item{store.Positions()[i], store.Codes()[i]}), expected[i]);
}

TEST(DecodeProcEntry, RefusedByTheStartCheckLeavesTheStoreCleared) {
  DecodeHarness harness(BeaconCapture());
  harness.Settings().startCheck = &RefuseDecode;
  lxhost::HostResultStore store;
  const int64_t stale = 42;
  const uint32_t staleCode = 0x30C00000;
  store.Interface()->append(store.Interface()->context, kPositionStream, &stale);
  store.Interface()->append(store.Interface()->context, kItemCodeStream, &staleCode);
  EXPECT_EQ(RunDecodeProc(&harness.Settings(), store.Interface()), 0);
  EXPECT_TRUE(store.Codes().empty());
  EXPECT_TRUE(store.Positions().empty());
}

TEST(DecodeProcEntry, EqualMarkersStillDecodeTheEmptySpan) {
  DecodeHarness harness(BeaconCapture());
  harness.Settings().option1 |= Markers(1, 1);
  harness.Settings().markers[1] = 700;
  lxhost::HostResultStore store;
  EXPECT_EQ(RunDecodeProc(&harness.Settings(), store.Interface()), 1);
  EXPECT_EQ(store.Positions(), (vector<int64_t>{700, 700}));
  EXPECT_EQ(store.Codes(), (vector<uint32_t>{item::kGap, item::kGap}));
}

TEST(ReportProcEntry, ReportsFromTheStoreWithoutDecoding) {
  // Without a callback context: a report with one runs until the host aborts.
  DecodeHarness harness(BeaconCapture(), false);
  lxhost::HostResultStore store;
  ASSERT_EQ(RunDecodeProc(&harness.Settings(), store.Interface()), 1);
  const size_t items = store.Codes().size();
  lxtest::SetMappingName(harness.Settings(), lxtest::UniqueMappingName("proc"));
  EXPECT_EQ(RunReportProc(&harness.Settings(), store.Interface()), 1);
  EXPECT_EQ(store.Codes().size(), items);  // nothing decoded again
}

}  // namespace
}  // namespace lx::testing
