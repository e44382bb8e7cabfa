// The host's reading of the report text and its three views.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/decode/sample_time.h"
#include "host/error.h"
#include "host/report/report_model.h"
#include "host/report/report_render.h"
#include "host/report/report_source.h"
#include "tests/temp_dir.h"

namespace {

using namespace lxhost;

// Colours: 0 black, 1 white, pair 0 = red text (0x0000FF) on yellow
// (0x00FFFF), pair 1 = white on blue (0xFF0000).
const std::string kReport =
    "||000000FFFFFF0000FF00FFFFFFFFFFFF0000||Clock,Code,Text\r\n"
    "|@012345|@-1,\"SSD\",\" \"\r\n"
    "|@012323|@12345,\"a,b\",\"say \\\"hi\\\" \\\\ there\"\r\n";

TEST(ReportView, ParsesColoursTitlesAndCells) {
  const Report report = ParseReport(kReport);
  EXPECT_EQ(report.colors, (std::vector<uint32_t>{0x000000, 0xFFFFFF, 0x0000FF, 0x00FFFF, 0xFFFFFF, 0xFF0000}));
  EXPECT_EQ(report.titles, (std::vector<std::string>{"Clock", "Code", "Text"}));
  ASSERT_EQ(report.rows.size(), 2u);
  const ReportRow& first = report.rows[0];
  EXPECT_EQ(first.clock, -1);
  ASSERT_EQ(first.cells.size(), 3u);
  EXPECT_EQ(first.cells[0].text, "-1");
  EXPECT_EQ(first.cells[0].background, 0xFFFFFFu);
  EXPECT_EQ(first.cells[1].text, "SSD");
  EXPECT_EQ(first.cells[1].textColor, 0x0000FFu);
  EXPECT_EQ(first.cells[1].background, 0x00FFFFu);
  EXPECT_EQ(first.cells[2].text, "");
  EXPECT_EQ(first.cells[2].background, 0xFF0000u);
  EXPECT_EQ(report.rows[1].cells[2].text, "say \"hi\" \\ there");
}

// The cells view the report's own store: neither the text they came from
// nor the report's old place keeps them.
TEST(ReportView, CellTextsOutliveTheTextAndMoveWithTheReport) {
  std::vector<Report> reports;
  for (int i = 0; i < 3; ++i) {
    std::string text = kReport;
    reports.push_back(ParseReport(text));
    text.assign(text.size(), 'x');
  }
  for (const Report& report : reports) {
    EXPECT_EQ(report.rows[0].cells[1].text, "SSD");
    EXPECT_EQ(report.rows[1].cells[1].text, "a,b");
    EXPECT_EQ(report.rows[1].cells[2].text, "say \"hi\" \\ there");
  }
}

// 1 MS/s: clock 12345 is 12.345 ms from the capture start.
const ReportView kMegasample{1'000'000, false};

DecodeDescription Decoded() {
  DecodeDescription d;
  d.file = "capture <1>.vcd";
  d.channel = "T1S (1)";
  d.sampleRate = 1'000'000;
  d.rangeStart = 0;
  d.rangeEnd = 20'000;
  return d;
}

// The whole report `text` in `format`, its spill file in a directory of
// the test's own.
std::string Render(const std::string& text, ReportFormat format, const ReportView& view, bool color = false,
                   const DecodeDescription& decoded = Decoded()) {
  const lxtest::TempDir spill("lx_report_view");
  return RenderReport(text, format, color, view, decoded, spill.Path());
}

TEST(ReportView, MalformedTextNamesTheLineAndWhatWasExpected) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::string header = "||000000FFFFFF||Clock,A\r\n";
  const Case cases[] = {
      {"Empty", "", "report: line 1: expected a header line"},
      {"NoCrLf", "||000000FFFFFF||Clock", "report: line 1: expected a line ending in CR LF"},
      {"ShortColour", "||00000FFFFFF||Clock\r\n", "line 1: expected colours of six hexadecimal digits each"},
      {"NotHex", "||00000GFFFFFF||Clock\r\n", "line 1: expected a hexadecimal colour digit, not 'G'"},
      {"NoClock", "||000000FFFFFF||Time\r\n", "line 1: expected \"Clock\" as the first title"},
      {"RowMarker", header + "|#01|@1\r\n", "line 2: expected a row beginning with \"|@\""},
      {"UnknownColour", header + "|@0115|@1,\" \"\r\n", "line 2: expected a colour number below 2, not 5"},
      {"NotBase36", header + "|@0a01|@1,\" \"\r\n", "line 2: expected a base-36 colour number, not 'a'"},
      {"BadClock", header + "|@0101|@1x,\" \"\r\n", "line 2: expected a decimal clock value, not \"1x\""},
      {"OpenQuote", header + "|@0101|@1,\"abc\r\n", "line 2: expected the closing quote of a cell"},
      {"TooManyCells", header + "|@0101|@1,\"a\",\"b\"\r\n", "line 2: expected no more cells than colour numbers"},
      {"MoreColumnsThanTitles", header + "|@010101|@1,\" \",\"b\"\r\n",
       "line 2: expected no more colour numbers than the header has columns"},
  };
  // The whole text's parser and the report stream, which the views read
  // through, say the same.
  struct Reader {
    const char* name;
    std::function<void(const std::string&)> read;
  };
  const Reader readers[] = {
      {"ParseReport", [](const std::string& text) { ParseReport(text); }},
      {"ReportStream", [](const std::string& text) { Render(text, ReportFormat::Csv, kMegasample); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Reader& reader : readers) {
      SCOPED_TRACE(reader.name);
      try {
        reader.read(c.text);
        ADD_FAILURE() << "read";
      } catch (const HostError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::FileFormat);
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
  }
}

TEST(ReportView, TextTableIsAlignedAndColouredOnlyWhenAsked) {
  EXPECT_EQ(Render(kReport, ReportFormat::Text, kMegasample),
            "Clock  Time          Code  Text\n"
            "-----  ------------  ----  ----------------\n"
            "-1     -0.000001000  SSD\n"
            "12345  0.012345000   a,b   say \"hi\" \\ there\n");
  const std::string colored = Render(kReport, ReportFormat::Text, kMegasample, true);
  EXPECT_NE(colored.find("\x1b[38;2;255;0;0m\x1b[48;2;255;255;0mSSD \x1b[0m"), std::string::npos);
  EXPECT_NE(colored.find("\x1b[38;2;255;255;255m\x1b[48;2;0;0;255m"), std::string::npos);
  // The Time cell takes the Clock cell's colours.
  EXPECT_NE(colored.find("\x1b[38;2;0;0;0m\x1b[48;2;255;255;255m-0.000001000\x1b[0m"), std::string::npos);
}

TEST(ReportView, CsvQuotesByRfc4180) {
  EXPECT_EQ(Render(kReport, ReportFormat::Csv, kMegasample),
            "Clock,Time,Code,Text\r\n"
            "-1,-0.000001000,SSD,\r\n"
            "12345,0.012345000,\"a,b\",\"say \"\"hi\"\" \\ there\"\r\n");
}

TEST(ReportView, HtmlShowsEachCellInItsColours) {
  const std::string html = Render(kReport, ReportFormat::Html, kMegasample);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<title>capture &lt;1&gt;.vcd: 10BASE-T1S packet report</title>"), std::string::npos);
  // The first colours seen get class k0 (the Clock cell), then SSD's, then pair 1's.
  EXPECT_NE(html.find("td.k1 { color: #FF0000; background-color: #FFFF00; }"), std::string::npos);
  EXPECT_NE(html.find("td.k2 { color: #FFFFFF; background-color: #0000FF; }"), std::string::npos);
  EXPECT_NE(html.find("<tr><td class=\"k0\">-1</td><td class=\"k0\">-0.000001000</td><td class=\"k1\">SSD</td>"
                      "<td class=\"k2\"></td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find(">say &quot;hi&quot; \\ there</td>"), std::string::npos);
  EXPECT_NE(html.find("<th>Clock</th><th>Time</th><th>Code</th><th>Text</th>"), std::string::npos);
}

TEST(ReportView, HtmlHeadingSaysWhatWasDecoded) {
  DecodeDescription decoded = Decoded();
  decoded.startTimeUs = 1'766'419'200'250'000;  // 2025-12-22T16:00:00.250Z
  decoded.counts.frames = 10;
  decoded.counts.fcsGood = 10;
  const std::string html = Render(kReport, ReportFormat::Html, kMegasample, false, decoded);
  for (const char* fact : {"<dt>File</dt><dd>capture &lt;1&gt;.vcd</dd>", "<dt>Channel</dt><dd>T1S (1)</dd>",
                           "<dt>Sample rate</dt><dd>1 MS/s (1000 ns per sample)</dd>",
                           "<dt>Range</dt><dd>samples 0 to 20000, 0.000000000 s to 0.020000000 s from the capture "
                           "start</dd>",
                           "<dt>Duration</dt><dd>20.000 ms</dd>",
                           "<dt>Capture start</dt><dd>2025-12-22T16:00:00.250Z</dd>", "<li>10 frames</li>",
                           "<li class=\"clean\">0 bad FCS</li>", "<li class=\"clean\">0 ESDERR</li>"})
    EXPECT_NE(html.find(fact), std::string::npos) << fact;
  EXPECT_EQ(html.find("<tr class=\"error\""), std::string::npos);
}

// The Time column: seconds from the capture start, to the nanosecond,
// truncated; "-" without a sample rate.
struct TimeCase {
  const char* name;
  int64_t clock;
  int64_t sampleRate;
  const char* time;
};

class TimeColumn : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeColumn, ReadsAsSecondsFromTheCaptureStart) {
  const TimeCase& c = GetParam();
  const std::string text = "||000000FFFFFF||Clock,A\r\n|@0101|@" + std::to_string(c.clock) + ",\"x\"\r\n";
  const std::string csv = Render(text, ReportFormat::Csv, ReportView{c.sampleRate, false});
  EXPECT_EQ(csv, "Clock,Time,A\r\n" + std::to_string(c.clock) + "," + c.time + ",x\r\n");
  EXPECT_EQ(PositionTime(c.clock, c.sampleRate), c.time);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, TimeColumn,
    testing::Values(TimeCase{"Zero", 0, 100'000'000, "0.000000000"},
                    TimeCase{"TwoMicroseconds", 200, 100'000'000, "0.000002000"},
                    TimeCase{"TenNanosecondsPastWholeSeconds", 250'000'001, 100'000'000, "2.500000010"},
                    TimeCase{"FourNanosecondSamples", 7, 250'000'000, "0.000000028"},
                    TimeCase{"TruncatedToTheNanosecond", 1, 3, "0.333333333"},
                    TimeCase{"PicosecondSamples", 1'999, 1'000'000'000'000, "0.000000001"},
                    TimeCase{"BeforeTheStart", -3, 1'000'000'000, "-0.000000003"},
                    TimeCase{"LargestClock", INT64_MAX, 1, "9223372036854775807.000000000"},
                    TimeCase{"SmallestClock", INT64_MIN, 1, "-9223372036854775808.000000000"},
                    TimeCase{"NoSampleRate", 5, 0, "-"}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

// A report in the full layout whose colour pairs differ by background
// (pair p on 0x0000pp+1): each row with its Special Code, FCS text and the
// colour pair of its FCS cell (12 matched, 13 failed).
struct FakeRow {
  int64_t clock;
  std::string special;
  std::string fcs = "";
  int fcsPair = 12;
  std::string information = "";
};

char Base36(int n) { return static_cast<char>(n < 10 ? '0' + n : 'A' + n - 10); }

std::string FullLayoutReport(const std::vector<FakeRow>& rows) {
  std::string text = "||000000FFFFFF";
  for (int p = 0; p < 15; ++p) {
    char pair[16];
    std::snprintf(pair, sizeof pair, "000000%06X", p + 1);
    text += pair;
  }
  text += "||Clock,Special Code,MAC Destination,MAC Source,EtherType,Total Length,Protocol,IP Source,"
          "IP Destination,Data,FCS,Information\r\n";
  auto pair = [](int p) { return std::string{Base36(2 + 2 * p), Base36(3 + 2 * p)}; };
  for (const FakeRow& row : rows) {
    text += "|@01" + pair(11);
    for (int c = 2; c <= 11; ++c) text += pair(c == 10 ? row.fcsPair : 14);
    text += "|@" + std::to_string(row.clock) + ",\"" + row.special + "\"";
    for (int c = 2; c <= 9; ++c) text += ",\" \"";
    text += ",\"" + (row.fcs.empty() ? std::string(" ") : row.fcs) + "\",\"" +
            (row.information.empty() ? std::string(" ") : row.information) + "\"\r\n";
  }
  return text;
}

// The clocks of the rows that the CSV view of `csv` shows.
std::vector<int64_t> CsvClocks(const std::string& csv) {
  std::vector<int64_t> clocks;
  for (size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2)
    clocks.push_back(std::stoll(csv.substr(at, csv.find(',', at) - at)));
  return clocks;
}

struct OnlyErrorsCase {
  const char* name;
  std::vector<FakeRow> rows;
  std::vector<int64_t> shown;  // clocks of the rows --only errors keeps
};

class OnlyErrors : public testing::TestWithParam<OnlyErrorsCase> {};

TEST_P(OnlyErrors, KeepsTheErrorRowsAndTheDataRowsOfTheirFrames) {
  const std::string reportText = FullLayoutReport(GetParam().rows);
  // Every rendering shows those rows and no others.
  const ReportView only{100'000'000, true};
  EXPECT_EQ(CsvClocks(Render(reportText, ReportFormat::Csv, only)), GetParam().shown);
  const std::string text = Render(reportText, ReportFormat::Text, only);
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), 2 + GetParam().shown.size());
  const std::string html = Render(reportText, ReportFormat::Html, only);
  size_t htmlRows = 0;
  for (size_t at = html.find("<tbody>"); (at = html.find("<tr", at + 1)) != std::string::npos;) ++htmlRows;
  EXPECT_EQ(htmlRows, GetParam().shown.size());
}

const FakeRow kBeacon{100, "BEACON"};

INSTANTIATE_TEST_SUITE_P(
    Rows, OnlyErrors,
    testing::Values(
        OnlyErrorsCase{"GoodFramesShowNothing",
                       {kBeacon, {200, "DATA"}, {300, "DATA", "A1B2C3D4"}, {400, "ESD HB"}, {410, "ESD OK"}},
                       {}},
        OnlyErrorsCase{"BadFcsWithItsFrame",
                       {kBeacon, {200, "DATA"}, {300, "DATA"}, {350, "DATA", "A1B2C3D4", 13}, {400, "ESD HB"},
                        {410, "ESD OK"}, {600, "DATA"}, {650, "DATA", "11223344"}, {700, "ESD HB"}, {710, "ESD OK"}},
                       {200, 300, 350}},
        OnlyErrorsCase{"EsdErrAfterTheBytesReceived",
                       {kBeacon, {200, "DATA"}, {300, "DATA"}, {400, "ESD ERR"}, {500, "BEACON"}},
                       {200, 300, 400}},
        OnlyErrorsCase{"SymbolsWithTheir5BCodes",
                       {{200, "DATA"}, {400, "ESD ERR(0x11)"}, {600, "DATA"}, {700, "ESD JAB(0x19)"}},
                       {200, 400, 600, 700}},
        OnlyErrorsCase{"EsdBrsBeforeTheEsdOkOfABurstIsNoError",
                       {{200, "DATA"}, {300, "ESD BRS"}, {310, "ESD OK"}, {400, "SYNC_COMMIT"}, {500, "DATA"},
                        {550, "DATA", "11223344"}, {600, "ESD HB"}, {610, "ESD OK"}},
                       {}},
        OnlyErrorsCase{"EsdBrsThatCutItsFrameShort",
                       {{200, "DATA"}, {300, "ESD BRS"}, {400, "BEACON"}, {500, "DATA"},
                        {550, "DATA", "11223344"}, {600, "ESD BRS(0x07)"}, {610, "ESD OK(0x07)"}},
                       {200, 300}},
        OnlyErrorsCase{"CodeGroupsAndTheNitThatBrokeThemOff",
                       {kBeacon, {200, "UNKNOWN"}, {300, "UNKNOWN"}, {400, "NIT"}, {500, "BEACON"}},
                       {200, 300, 400}},
        // The frame's end rows before the NIT are not shown with it.
        OnlyErrorsCase{"NitAfterTheEndOfABadFrame",
                       {kBeacon, {200, "DATA"}, {350, "DATA", "A1B2C3D4", 13}, {400, "ESD HB"}, {410, "ESD OK"},
                        {450, "NIT"}, {500, "BEACON"}},
                       {200, 350, 450}},
        OnlyErrorsCase{"NitOutsideAFrame", {kBeacon, {150, "NIT"}, {200, "BEACON"}, {300, "DATA"}}, {150}},
        OnlyErrorsCase{"NitOnTheRowOfABeacon",
                       {kBeacon, {150, "BEACON", "", 12, "Not In Table"}, {200, "BEACON", "", 12, "other"}},
                       {150}},
        OnlyErrorsCase{"GoodFcsInTheErrorPairOfAnotherColumnIsGood",
                       {{200, "DATA", "A1B2C3D4", 12}, {300, "ESD HB"}, {310, "ESD OK"}}, {}}),
    [](const testing::TestParamInfo<OnlyErrorsCase>& info) { return std::string(info.param.name); });

TEST(ReportView, HtmlLinksEachErrorCountToItsRowsAndMarksThem) {
  const std::string report = FullLayoutReport(
      {kBeacon, {200, "DATA"}, {350, "DATA", "A1B2C3D4", 13}, {400, "ESD HB"}, {410, "ESD OK"}, {500, "DATA"},
       {600, "ESD ERR"}, {700, "DATA"}, {800, "ESD ERR"}, {900, "UNKNOWN"}, {950, "UNKNOWN"}, {990, "NIT"}});
  DecodeDescription decoded = Decoded();
  decoded.sampleRate = 100'000'000;
  decoded.counts.fcsBad = 1;
  decoded.counts.esdErr = 2;
  decoded.counts.nit = 1;
  decoded.counts.aborted = 1;
  const std::string html = Render(report, ReportFormat::Html, ReportView{100'000'000, false}, false, decoded);
  for (const char* part :
       {"<li class=\"error\"><a href=\"#r2\">1 bad FCS</a></li>", "<li class=\"error\"><a href=\"#r6\">2 ESDERR</a></li>",
        "<li class=\"clean\">0 ESDBRS</li>", "<li class=\"error\"><a href=\"#r11\">1 NIT</a></li>",
        "<li class=\"error\"><a href=\"#r9\">1 aborted</a></li>",
        "<b>ESDERR</b> at <a href=\"#r6\">0.000006000 s</a>, <a href=\"#r8\">0.000008000 s</a></p>",
        "<tr class=\"error\" id=\"r2\" title=\"FCS mismatch\">", "<tr class=\"error\" id=\"r10\"",
        "<tr class=\"error\" id=\"r11\" title=\"code group not in the 4B/5B table\">"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  EXPECT_EQ(html.find("<a href=\"#r10\""), std::string::npos);  // one link per frame of code groups
  size_t errorRows = 0;
  for (size_t at = 0; (at = html.find("<tr class=\"error\"", at + 1)) != std::string::npos;) ++errorRows;
  EXPECT_EQ(errorRows, 6u);
  EXPECT_EQ(html.find("<p class=\"note\">"), std::string::npos);  // every row shown
}

TEST(ReportView, HtmlListsFortyRowsOfAKindAndCountsTheRest) {
  std::vector<FakeRow> rows;
  for (int frame = 0; frame < 45; ++frame) {
    rows.push_back({1000 * frame, "DATA"});
    rows.push_back({1000 * frame + 500, "ESD ERR"});
  }
  const std::string html = Render(FullLayoutReport(rows), ReportFormat::Html, ReportView{100'000'000, false});
  EXPECT_NE(html.find("<a href=\"#r79\">0.000395000 s</a> and 5 more</p>"), std::string::npos);
  EXPECT_EQ(html.find("<a href=\"#r81\""), std::string::npos);
  EXPECT_NE(html.find("<tr class=\"error\" id=\"r89\""), std::string::npos);  // every error row is marked
}

TEST(ReportView, FormatAndSinkNames) {
  EXPECT_EQ(ParseReportFormat("csv"), ReportFormat::Csv);
  EXPECT_EQ(ParseReportFormat("raw"), ReportFormat::Raw);
  EXPECT_THROW(ParseReportFormat("xml"), HostError);
  EXPECT_EQ(ParseReportSink("callback"), ReportSink::Callback);
  EXPECT_THROW(ParseReportSink("pipe"), HostError);
  EXPECT_EQ(Render(kReport, ReportFormat::Raw, ReportView{1, true}), kReport);
  EXPECT_LT(ReportMappingName().size(), 32u);
}

TEST(ReportView, RowCollectorJoinsTheLinesUntilTheEndCall) {
  row_collector::Begin();
  row_collector::OnRow("ab\r\n", 4);
  row_collector::OnRow("cdXX", 2);
  EXPECT_FALSE(row_collector::Ended());
  row_collector::OnRow(nullptr, 0);
  EXPECT_TRUE(row_collector::Ended());
  EXPECT_EQ(row_collector::TakeText(), "ab\r\ncd");
  EXPECT_EQ(row_collector::TakeText(), "") << "the text is handed over once";
  EXPECT_EQ(OpenOwnReportMapping("lx_no_such_report_mapping", 1), nullptr);
}

}  // namespace
