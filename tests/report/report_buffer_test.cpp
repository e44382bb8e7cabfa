// CReportBuffer: the header and row lines byte for byte, the refused
// indices, the sinks and the bounds of every sink.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include <climits>
#include <string>
#include <vector>

#include "platform/shared_mapping.h"
#include "report/report_buffer.h"
#include "report/report_mapping_size.h"
#include "tests/report/report_sink.h"

#include "tests/other_user.h"

namespace {

using lx::CReportBuffer;
using lxtest::RowCallbackLines;

struct Cell {
  int column;
  std::string text;
};

struct LineCase {
  const char* name;
  std::vector<std::string> titles;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // text, background
  int64_t clock;
  std::vector<int> columnPairs;
  std::vector<Cell> cells;
  std::string header;
  std::string row;
};

class ReportLines : public testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override { RowCallbackLines().Clear(); }
};

TEST_P(ReportLines, HeaderAndRowAreWrittenByteForByte) {
  const LineCase& c = GetParam();
  auto settings = lxtest::ZeroedSettings();
  settings->rowCallback = &lxtest::CollectRow;
  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings.get(), 10));
  for (size_t i = 0; i < c.titles.size(); ++i) ASSERT_TRUE(report.SetColumnTitle(int(i), c.titles[i].c_str()));
  for (size_t p = 0; p < c.pairs.size(); ++p)
    ASSERT_TRUE(report.SetColorPair(int(p), c.pairs[p].first, c.pairs[p].second));
  ASSERT_TRUE(report.WriteHeader());
  report.BeginRow(c.clock);
  for (size_t i = 0; i < c.columnPairs.size(); ++i) ASSERT_TRUE(report.SetColumnColor(int(i), c.columnPairs[i]));
  for (const Cell& cell : c.cells) ASSERT_TRUE(report.SetColumnName(cell.column, cell.text.c_str()));
  report.FlushRow();
  EXPECT_EQ(report.Close(), nullptr);

  const auto& received = RowCallbackLines();
  ASSERT_EQ(received.lines.size(), 2u);
  EXPECT_EQ(received.lines[0], c.header);
  EXPECT_EQ(received.lines[1], c.row);
  EXPECT_EQ(received.endCalls, 1);
}

const std::pair<uint32_t, uint32_t> kBlackOnWhite{0x000000, 0xFFFFFF};
const char kOnePairNoColumns[] = "||000000FFFFFF000000FFFFFF||Clock\r\n";

INSTANTIATE_TEST_SUITE_P(
    Format, ReportLines,
    testing::Values(
        LineCase{"NoColumnsOnePair", {}, {{0x112233, 0xAABBCC}}, 0, {}, {},
                 "||000000FFFFFF112233AABBCC||Clock\r\n", "|@01|@0\r\n"},
        LineCase{"ColourValuesKeepTheir24Bits", {}, {{0xFF123456, 0x01000001}}, 0, {}, {},
                 "||000000FFFFFF123456000001||Clock\r\n", "|@01|@0\r\n"},
        LineCase{"ThreeEmptyCells",
                 {"A", "B", "C"}, {kBlackOnWhite}, 7, {0, 0, 0}, {},
                 "||000000FFFFFF000000FFFFFF||Clock,A,B,C\r\n", "|@01232323|@7,\" \",\" \",\" \"\r\n"},
        LineCase{"QuoteBackslashTabE9",
                 {"X"}, {kBlackOnWhite}, 1, {0}, {{0, "\"\\\t\xE9"}},
                 "||000000FFFFFF000000FFFFFF||Clock,X\r\n", "|@0123|@1,\"\\\"\\\\..\"\r\n"},
        LineCase{"ControlAndDelBytes", {"X"}, {kBlackOnWhite}, 1, {0}, {{0, "a\r\nb\x7F"}},
                 "||000000FFFFFF000000FFFFFF||Clock,X\r\n", "|@0123|@1,\"a..b\x7F\"\r\n"},
        LineCase{"ClockMinusOne", {}, {kBlackOnWhite}, -1, {}, {}, kOnePairNoColumns, "|@01|@-1\r\n"},
        LineCase{"LargestClockHas19Digits", {}, {kBlackOnWhite}, INT64_MAX, {}, {}, kOnePairNoColumns,
                 "|@01|@9223372036854775807\r\n"},
        LineCase{"SmallestClock", {}, {kBlackOnWhite}, INT64_MIN, {}, {}, kOnePairNoColumns,
                 "|@01|@-9223372036854775808\r\n"},
        LineCase{"Pair14IsUVAndPair15IsWX",
                 {"A", "B"},
                 std::vector<std::pair<uint32_t, uint32_t>>(16, kBlackOnWhite), 3, {14, 15},
                 {{1, "b"}},
                 "||000000FFFFFF" + [] {
                   std::string s;
                   for (int i = 0; i < 16; ++i) s += "000000FFFFFF";
                   return s;
                 }() + "||Clock,A,B\r\n",
                 "|@01UVWX|@3,\" \",\"b\"\r\n"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

class ReportBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    RowCallbackLines().Clear();
    settings_ = lxtest::ZeroedSettings();
    settings_->rowCallback = &lxtest::CollectRow;
  }
  std::unique_ptr<lx::SettingsRecord> settings_;
};

TEST_F(ReportBufferTest, RefusedIndicesChangeNothing) {
  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings_.get(), 0));
  EXPECT_FALSE(report.SetColorPair(16, 0, 0));
  EXPECT_FALSE(report.SetColorPair(-1, 0, 0));
  EXPECT_FALSE(report.SetColumnTitle(48, "x"));
  EXPECT_FALSE(report.SetColumnTitle(-1, "x"));
  EXPECT_FALSE(report.SetColumnTitle(0, nullptr));
  EXPECT_EQ(report.ColumnCount(), 0);
  EXPECT_EQ(report.PairCount(), 0);
  EXPECT_FALSE(report.WriteHeader());  // nothing pending

  ASSERT_TRUE(report.SetColumnTitle(47, "last"));
  ASSERT_TRUE(report.SetColorPair(1, 0, 0));
  EXPECT_EQ(report.ColumnCount(), 48);
  EXPECT_EQ(report.PairCount(), 2);
  EXPECT_FALSE(report.SetColumnColor(0, 2));  // pair never set
  EXPECT_FALSE(report.SetColumnColor(48, 0));
  EXPECT_TRUE(report.SetColumnColor(47, 1));
  EXPECT_FALSE(report.SetColumnName(48, "x"));
  EXPECT_FALSE(report.SetColumnName(-1, "x"));
  EXPECT_FALSE(report.SetColumnName(0, nullptr));
}

TEST_F(ReportBufferTest, TextOf256BytesOrMoreIsCutAndLogged) {
  static std::vector<std::string> messages;
  messages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { messages.push_back(text.toStdString()); });

  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings_.get(), 0));
  ASSERT_TRUE(report.SetColumnTitle(2, "T"));
  report.WriteHeader();
  std::string text(300, 'a');
  for (int i = 0; i < 32; ++i) text[i] = static_cast<char>(i + 1);
  EXPECT_FALSE(report.SetColumnName(2, text.c_str()));
  EXPECT_TRUE(report.SetColumnName(1, std::string(255, 'b').c_str()));
  qInstallMessageHandler(previous);

  std::string hex;
  for (int i = 1; i <= 32; ++i) hex += std::string(1, "0123456789abcdef"[i / 16]) + "0123456789abcdef"[i % 16] + " ";
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "[ERROR] SetColumnName: String too long! 300 >= 256");
  EXPECT_EQ(messages[1], "[ERROR] iColumnIdx = 2");
  EXPECT_EQ(messages[2], "[ERROR] First 32 bytes (hex): \"" + hex + "\"");

  report.BeginRow(0);
  report.FlushRow();
  report.Close();
  const std::string& row = RowCallbackLines().lines.back();
  // The first 31 bytes are control bytes (full stops), then 0x20 and 223 'a's.
  const std::string expected = "\"" + std::string(255, 'b') + "\",\"" + std::string(31, '.') + " " +
                               std::string(223, 'a') + "\"\r\n";
  EXPECT_EQ(row.substr(row.size() - expected.size()), expected);
}

TEST_F(ReportBufferTest, CloseWritesThePendingRowBeforeTheEndCall) {
  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings_.get(), 0));
  report.SetColumnTitle(0, "A");
  report.SetColorPair(0, 0, 0xFFFFFF);
  report.WriteHeader();
  report.BeginRow(42);
  report.SetColumnName(0, "x");
  report.Close();
  const auto& received = RowCallbackLines();
  ASSERT_EQ(received.lines.size(), 2u);
  EXPECT_EQ(received.lines[1], "|@0123|@42,\"x\"\r\n");
  EXPECT_EQ(received.endCalls, 1);
}

TEST_F(ReportBufferTest, ColumnColoursOutliveTheRowAndTheClockItsValue) {
  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings_.get(), 0));
  report.SetColumnTitle(0, "A");
  report.SetColorPair(0, 0, 0);
  report.SetColorPair(1, 0, 0);
  report.WriteHeader();
  report.BeginRow(9);
  report.SetColumnColor(0, 1);
  report.FlushRow();
  report.SetColumnName(0, "again");  // a row without BeginRow keeps clock 9
  report.FlushRow();
  report.FlushRow();  // nothing pending: no line
  report.Close();
  const auto& lines = RowCallbackLines().lines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "|@0145|@9,\" \"\r\n");
  EXPECT_EQ(lines[2], "|@0145|@9,\"again\"\r\n");
}

// A callback line holds at most 2047 bytes: the row is cut at a cell
// boundary and the cells that do not fit are written empty.
TEST_F(ReportBufferTest, LongCallbackRowIsCutAtACellBoundary) {
  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings_.get(), 0));
  for (int c = 0; c < 11; ++c) report.SetColumnTitle(c, "T");
  report.SetColorPair(0, 0, 0);
  report.WriteHeader();
  report.BeginRow(1);
  const std::string quotes(255, '"');  // 512 bytes each once quoted
  for (int c = 0; c < 11; ++c) report.SetColumnName(c, quotes.c_str());
  report.FlushRow();
  report.Close();
  const std::string& row = RowCallbackLines().lines.back();
  EXPECT_LE(row.size(), 2047u);
  EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
  const std::string full = "\"" + [&] {
    std::string s;
    for (int i = 0; i < 255; ++i) s += "\\\"";
    return s;
  }() + "\"";
  const std::string prefix = "|@012323232323232323232323|@1,";
  std::string expected = prefix;
  for (int c = 0; c < 3; ++c) expected += full + ",";
  for (int c = 3; c < 11; ++c) expected += "\" \",";
  expected.back() = '\r';
  expected += "\n";
  EXPECT_EQ(row, expected);
}

TEST(ReportBufferSinks, CallbackChoice) {
  struct Choice {
    const char* name;
    bool rowCallback, contextCallback, context;
    const char* sink;  // "row", "context" or "mapping"
  };
  const Choice choices[] = {
      {"BothCallbacksAndContext", true, true, true, "context"},
      {"BothCallbacksNoContext", true, true, false, "row"},
      {"ContextCallbackOnly", false, true, true, "context"},
      {"ContextCallbackWithoutContext", false, true, false, "mapping"},
      {"RowCallbackOnly", true, false, true, "row"},
      {"Neither", false, false, true, "mapping"},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.name);
    RowCallbackLines().Clear();
    lxtest::ReceivedLines contextLines;
    auto settings = lxtest::ZeroedSettings();
    const std::string name = lxtest::UniqueMappingName("choice");
    lxtest::SetMappingName(*settings, name);
    if (c.rowCallback) settings->rowCallback = &lxtest::CollectRow;
    if (c.contextCallback) settings->contextRowCallback = &lxtest::CollectContextRow;
    if (c.context) settings->callbackContext = &contextLines;
    CReportBuffer report;
    ASSERT_TRUE(report.Open(settings.get(), 0));
    report.SetColorPair(0, 0, 0);
    report.WriteHeader();
    report.BeginRow(3);
    report.FlushRow();
    auto mapping = report.Close();
    const std::string sink = c.sink;
    EXPECT_EQ(RowCallbackLines().lines.size(), sink == "row" ? 2u : 0u);
    EXPECT_EQ(RowCallbackLines().endCalls, sink == "row" ? 1 : 0);
    EXPECT_EQ(contextLines.lines.size(), sink == "context" ? 2u : 0u);
    if (sink == "context") {
      EXPECT_EQ(contextLines.clocks, (std::vector<int64_t>{-1, 3}));
      EXPECT_EQ(contextLines.endCalls, 1);
    }
    EXPECT_EQ(mapping != nullptr, sink == "mapping");
  }
}

class MappingSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    settings_ = lxtest::ZeroedSettings();
    name_ = lxtest::UniqueMappingName("map");
    lxtest::SetMappingName(*settings_, name_);
  }
  static std::string TextOf(lx::platform::SharedMapping& mapping) {
    const char* view = mapping.MapView();
    return std::string(view, strnlen(view, mapping.Size()));
  }
  std::unique_ptr<lx::SettingsRecord> settings_;
  std::string name_;
};

TEST_F(MappingSinkTest, NoItemsGiveA512ByteMappingWithTheText) {
  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings_.get(), -1));  // item count 0
  EXPECT_EQ(report.Capacity(), 512);
  report.SetColumnTitle(0, "A");
  report.SetColorPair(0, 0x000000, 0xFFFFFF);
  report.WriteHeader();
  report.BeginRow(-1);
  report.SetColumnName(0, "v");
  report.FlushRow();
  auto mapping = report.Close();
  ASSERT_TRUE(mapping);
  EXPECT_EQ(mapping->Size(), 512u);
  auto reader = lx::platform::SharedMapping::Open(name_);
  ASSERT_TRUE(reader);
  const std::string text = TextOf(*reader);
  EXPECT_EQ(text, "||000000FFFFFF000000FFFFFF||Clock,A\r\n|@0123|@-1,\"v\"\r\n");
  EXPECT_EQ(report.Length(), static_cast<int32_t>(text.size()));
}

TEST_F(MappingSinkTest, HeaderAfterRowsStartsTheViewAgain) {
  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings_.get(), 4));
  EXPECT_EQ(report.Capacity(), 6 * 256);
  report.SetColorPair(0, 0, 0);
  report.WriteHeader();
  report.BeginRow(1);
  report.FlushRow();
  report.SetColorPair(0, 0x0000FF, 0);
  report.WriteHeader();
  auto mapping = report.Close();
  EXPECT_EQ(TextOf(*mapping), "||000000FFFFFF0000FF000000||Clock\r\n");
}

TEST_F(MappingSinkTest, RefusedNameOpensNothing) {
  lxtest::SetMappingName(*settings_, "not/one/name");
  CReportBuffer report;
  EXPECT_FALSE(report.Open(settings_.get(), 0));
  EXPECT_EQ(report.Close(), nullptr);
  lxtest::SetMappingName(*settings_, "");
  EXPECT_FALSE(report.Open(settings_.get(), 0));
}

// A mapping of the report's name that exists already, whoever made it, is
// refused: no report is written and its content and size stay as they were.
TEST_F(MappingSinkTest, ExistingMappingIsRefusedAndLeftAsItWas) {
  bool existed = false;
  auto holder = lx::platform::SharedMapping::Create(name_, 100, &existed);
  ASSERT_TRUE(holder);
  char* bytes = holder->MapView();
  std::strcpy(bytes, "|@0123|@7,\"forged\"\r\n");
  CReportBuffer report;
  EXPECT_FALSE(report.Open(settings_.get(), 1000));
  EXPECT_EQ(report.Close(), nullptr);
  EXPECT_STREQ(bytes, "|@0123|@7,\"forged\"\r\n");
  EXPECT_EQ(holder->Size(), 100u);
}

// Another user planted the name first, open to everyone: the report,
// written as a second user, neither reads nor writes that mapping.
TEST_F(MappingSinkTest, MappingOfAnotherUserIsNeitherReadNorWritten) {
  if (!lxtest::CanSwitchUsers()) GTEST_SKIP() << lxtest::kWhyNoUsers;
  const std::string object = "/" + name_;
  const char forged[] = "||000000FFFFFF||Clock\r\n|@01|@7\r\n";
  ASSERT_EQ(lxtest::RunAsUser(lxtest::kFirstUser, [&] {
              const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
              const bool planted = fd >= 0 && fchmod(fd, 0666) == 0 && ftruncate(fd, 4096) == 0 &&
                                   pwrite(fd, forged, sizeof forged, 0) == static_cast<ssize_t>(sizeof forged);
              return planted ? 0 : 1;
            }),
            0);
  const int opened = lxtest::RunAsUser(lxtest::kSecondUser, [&] {
    CReportBuffer report;
    const bool open = report.Open(settings_.get(), 10);
    if (open) {
      report.SetColumnTitle(0, "A");
      report.WriteHeader();
    }
    report.Close();
    return open ? 1 : 0;
  });
  EXPECT_EQ(opened, 0) << "the report went into the other user's mapping";
  char bytes[sizeof forged] = {};
  const int fd = shm_open(object.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pread(fd, bytes, sizeof bytes, 0), static_cast<ssize_t>(sizeof bytes));
  close(fd);
  shm_unlink(object.c_str());
  EXPECT_STREQ(bytes, forged);
}

// The mapping is written only within its size; the first row that does
// not fit stops the report, so the text is a prefix.
TEST_F(MappingSinkTest, FullMappingStopsTheReportAtAWholeRow) {
  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings_.get(), 0));  // 512 bytes
  report.SetColorPair(0, 0, 0);
  report.SetColumnTitle(0, "A");
  report.WriteHeader();  // 37 bytes
  for (int i = 0; i < 30; ++i) {
    report.BeginRow(i);
    report.SetColumnName(0, "0123456789");
    report.FlushRow();  // 24 bytes each (25 from the tenth on)
  }
  EXPECT_TRUE(report.Stopped());
  auto mapping = report.Close();
  ASSERT_TRUE(mapping);
  const std::string text = TextOf(*mapping);
  EXPECT_LT(text.size(), 512u);
  EXPECT_GT(text.size(), 512u - 26);
  EXPECT_EQ(text.compare(text.size() - 2, 2, "\r\n"), 0);
  EXPECT_EQ(text.rfind("||000000FFFFFF000000000000||Clock,A\r\n|@0123|@0,\"0123456789\"\r\n", 0), 0u);
}

TEST_F(MappingSinkTest, CapacityIsCappedForTheLargestItemIndex) {
  CReportBuffer report;
  ASSERT_TRUE(report.Open(settings_.get(), INT32_MAX));
  EXPECT_EQ(static_cast<uint32_t>(report.Capacity()), lx::kMaxReportMappingSize);
  report.Close();
}

}  // namespace
