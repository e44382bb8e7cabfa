// `lxhost decode` and its report over the bundled example: every sink and
// store gives the same report, and each format is what it says.
#include <gtest/gtest.h>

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
  EXPECT_EQ(csv.rfind("Clock,Special Code,MAC Destination,", 0), 0u);
  EXPECT_NE(csv.find("\r\n"), std::string::npos);
  const std::string text = Decode("");  // piped: no colour escapes
  EXPECT_EQ(text.rfind("Clock  Special Code", 0), 0u);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(Decode("--report-format html").find("<td style=\"color: #000000; background-color: #FFFF00\">DATA</td>"),
            std::string::npos);
  const std::string phy = Decode("--no-mac-data --show-sync --display-5b --report-format csv");
  EXPECT_EQ(phy.rfind("Clock,Special Code,Data,Information\r\n", 0), 0u);
  EXPECT_NE(phy.find("SSD(0x04)"), std::string::npos);
  EXPECT_EQ(Decode("--no-report"), "");
}

}  // namespace
