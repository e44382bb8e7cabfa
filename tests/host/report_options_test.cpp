// The report flags of the command line and what they do to option word 1.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "host/cli/report_options.h"
#include "host/error.h"

namespace {

using namespace lxhost;

uint32_t Parse(std::vector<std::string> flags, uint32_t option1) {
  CLI::App app;
  ReportArguments arguments;
  AddReportOptions(app, arguments);
  std::vector<std::string> reversed(flags.rbegin(), flags.rend());
  app.parse(reversed);
  return ApplyReportFlags(option1, arguments);
}

TEST(ReportOptions, EveryReportBitHasAFlag) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    uint32_t before, after;
  };
  const Case cases[] = {
      {"NothingChanges", {}, 0x0004'2A14, 0x0004'2A14},
      {"PhyOnly", {"--phy-only"}, 0x0004'0000, 0},
      {"ShowMac", {"--show-mac"}, 0, 0x0004'0000},
      {"FiveB", {"--5b-codes"}, 0, 1u << 19},
      {"NoFiveB", {"--no-5b-codes"}, 1u << 19, 0},
      {"TransportHeader", {"--transport-header"}, 0, 1u << 17},
      {"ShowSync", {"--show-sync"}, 0, 1u << 16},
      {"HideBeacon", {"--hide-beacon"}, 0, 1u << 15},
      {"ShowBeacon", {"--show-beacon"}, 1u << 15, 0},
      {"MacEachRow", {"--mac-each-row"}, 0, 1u << 14},
      {"BytesPerRow32", {"--bytes-per-row", "32"}, 0x1800, 0x1000},
      {"BytesPerRow8", {"--bytes-per-row", "8"}, 0x1800, 0},
      {"DataFilter", {"--data-filter", "20"}, 0x07FF, 0x2000 | 20},
      {"NoDataFilter", {"--data-filter", "0"}, 0x2000 | 20, 20},
      {"MarkersStay", {"--show-sync"}, 0x6300'0000, 0x6301'0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.flags, c.before), c.after);
  }
}

TEST(ReportOptions, ValuesOutOfRangeAreRefused) {
  EXPECT_THROW(Parse({"--bytes-per-row", "12"}, 0), CLI::ValidationError);
  EXPECT_THROW(Parse({"--data-filter", "5000"}, 0), CLI::ValidationError);
  EXPECT_THROW(Parse({"--format", "xml"}, 0), CLI::ValidationError);
  ReportArguments direct;
  direct.bytesPerRow = 12;
  EXPECT_THROW(ApplyReportFlags(0, direct), HostError);
}

}  // namespace
