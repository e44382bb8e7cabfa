// `lxhost decode` and its report over the bundled example: every sink and
// store gives the same report, and each format is what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string Decode(const std::string& flags) {
  const std::string command = std::string(LX_HOST_PATH) + " decode " + LX_SOURCE_DIR +
                              "/examples/demo.vcd -c 1 --no-progress " + flags + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::string();
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

TEST(ReportDecode, EverySinkAndStoreGivesTheSameReport) {
  const std::string reference = Decode("--report-format raw");
  ASSERT_EQ(reference.rfind("||000000FFFFFF", 0), 0u);
  EXPECT_NE(reference.find("SOME/IP SD: Service 0xFFFF, Method/Event 0x8100"), std::string::npos);
  for (const char* flags : {"--report-sink callback", "--store host", "--store host --report-sink callback",
                            "--no-context"}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(Decode(std::string("--report-format raw ") + flags), reference);
  }
}

TEST(ReportDecode, FormatsAndFlags) {
  const std::string csv = Decode("--report-format csv");
  EXPECT_EQ(csv.rfind("Clock,Time,Special Code,MAC Destination,", 0), 0u);
  EXPECT_NE(csv.find("\r\n200,0.000002000,BEACON,"), std::string::npos);  // 100 MS/s
  const std::string text = Decode("");  // piped: no colour escapes
  EXPECT_EQ(text.rfind("Clock  Time         Special Code", 0), 0u);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  const std::string html = Decode("--report-format html");
  EXPECT_NE(html.find("<dt>Channel</dt><dd>T1S (1)</dd>"), std::string::npos);
  EXPECT_NE(html.find("\">DATA</td>"), std::string::npos);
  const std::string phy = Decode("--no-mac-data --show-sync --display-5b --report-format csv");
  EXPECT_EQ(phy.rfind("Clock,Time,Special Code,Data,Information\r\n", 0), 0u);
  EXPECT_NE(phy.find("SSD(0x04)"), std::string::npos);
  EXPECT_EQ(Decode("--no-report"), "");
}

// --only errors over the bundled example: its frame with the wrong FCS, its
// code groups and nothing else, in every rendering.
TEST(ReportDecode, OnlyErrorsKeepsTheErrorRowsInEveryRendering) {
  const std::string all = Decode("--report-format csv");
  const std::string errors = Decode("--only errors --report-format csv");
  ASSERT_LT(errors.size(), all.size() / 2);
  EXPECT_NE(errors.find(",UNKNOWN,"), std::string::npos);
  EXPECT_NE(errors.find(",DATA,02-00-00-00-00-03,"), std::string::npos);  // the frame with the wrong FCS
  size_t rows = 0;
  for (size_t at = errors.find("\r\n") + 2; at < errors.size(); at = errors.find("\r\n", at) + 2, ++rows) {
    const std::string line = errors.substr(at, errors.find("\r\n", at) - at);
    const size_t special = line.find(',', line.find(',') + 1) + 1;
    const std::string code = line.substr(special, line.find(',', special) - special);
    const bool nit = line.size() >= 13 && line.compare(line.size() - 13, 13, ",Not In Table") == 0;
    EXPECT_TRUE(code == "DATA" || code == "UNKNOWN" || code == "ESD ERR" || code == "ESD BRS" || code == "NIT" || nit)
        << line;
  }
  const std::string text = Decode("--only errors");
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), rows + 2);  // titles, dashes
  const std::string html = Decode("--only errors --report-format html");
  EXPECT_NE(html.find("<p class=\"note\">Only the rows of errors on the wire"), std::string::npos);
  EXPECT_NE(html.find("<tr class=\"error\""), std::string::npos);
}

}  // namespace
