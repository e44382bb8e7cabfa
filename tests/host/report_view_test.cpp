// The host's reading of the report text and its three views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/error.h"
#include "host/report/report_model.h"
#include "host/report/report_render.h"
#include "host/report/report_source.h"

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseReport(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::FileFormat);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ReportView, TextTableIsAlignedAndColouredOnlyWhenAsked) {
  const Report report = ParseReport(kReport);
  EXPECT_EQ(RenderText(report, false),
            "Clock  Code  Text\n"
            "-----  ----  ----------------\n"
            "-1     SSD\n"
            "12345  a,b   say \"hi\" \\ there\n");
  const std::string colored = RenderText(report, true);
  EXPECT_NE(colored.find("\x1b[38;2;255;0;0m\x1b[48;2;255;255;0mSSD \x1b[0m"), std::string::npos);
  EXPECT_NE(colored.find("\x1b[38;2;255;255;255m\x1b[48;2;0;0;255m"), std::string::npos);
}

TEST(ReportView, CsvQuotesByRfc4180) {
  EXPECT_EQ(RenderCsv(ParseReport(kReport)),
            "Clock,Code,Text\r\n"
            "-1,SSD,\r\n"
            "12345,\"a,b\",\"say \"\"hi\"\" \\ there\"\r\n");
}

TEST(ReportView, HtmlShowsEachCellInItsColours) {
  const std::string html = RenderHtml(ParseReport(kReport), "capture <1>");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<title>capture &lt;1&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("<td style=\"color: #FF0000; background-color: #FFFF00\">SSD</td>"), std::string::npos);
  EXPECT_NE(html.find("<td style=\"color: #FFFFFF; background-color: #0000FF\"></td>"), std::string::npos);
  EXPECT_NE(html.find(">say &quot;hi&quot; \\ there</td>"), std::string::npos);
  EXPECT_NE(html.find("<th>Clock</th><th>Code</th><th>Text</th>"), std::string::npos);
}

TEST(ReportView, FormatAndSinkNames) {
  EXPECT_EQ(ParseReportFormat("csv"), ReportFormat::Csv);
  EXPECT_EQ(ParseReportFormat("raw"), ReportFormat::Raw);
  EXPECT_THROW(ParseReportFormat("xml"), HostError);
  EXPECT_EQ(ParseReportSink("callback"), ReportSink::Callback);
  EXPECT_THROW(ParseReportSink("pipe"), HostError);
  EXPECT_EQ(RenderReport(ParseReport(kReport), kReport, ReportFormat::Raw, false, ""), kReport);
  EXPECT_LT(ReportMappingName().size(), 32u);
}

TEST(ReportView, RowCollectorJoinsTheLinesUntilTheEndCall) {
  row_collector::Begin();
  row_collector::OnRow("ab\r\n", 4);
  row_collector::OnRow("cdXX", 2);
  EXPECT_FALSE(row_collector::Ended());
  row_collector::OnRow(nullptr, 0);
  EXPECT_TRUE(row_collector::Ended());
  EXPECT_EQ(row_collector::Text(), "ab\r\ncd");
  EXPECT_EQ(OpenOwnReportMapping("lx_no_such_report_mapping", 1), nullptr);
}

}  // namespace
