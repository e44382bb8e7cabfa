// lxhost decode as a user runs it: the item listing, both stores, markers
// and option flags, the rate warning and the errors; the item names; the
// Ctrl-C guard.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <csignal>
#include <string>
#include <vector>

#include "decoder/item_codes.h"
#include "host/decode/interrupt_guard.h"
#include "host/decode/item_listing.h"
#include "host/decode/item_names.h"
#include "tests/process_run.h"
#include "tests/text_lines.h"

namespace lxhost {
namespace {

using RunResult = lxtest::ProcessResult;

RunResult Lxhost(const QStringList& arguments) { return lxtest::RunProcess(LX_HOST_PATH, arguments); }

// The whole lines of a text: what follows the last newline is not one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines = lxtest::SplitLines(text, "\n");
  lines.pop_back();
  return lines;
}

std::vector<std::string> Column(const std::vector<std::string>& lines, int column) {
  std::vector<std::string> values;
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t start = 0;
    for (int c = 0; c < column; ++c) start = lines[i].find('\t', start) + 1;
    values.push_back(lines[i].substr(start, lines[i].find('\t', start) - start));
  }
  return values;
}

bool Contains(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

class DecodeCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new QTemporaryDir;
    demo_ = directory_->path() + "/demo.vcd";
    ASSERT_EQ(Lxhost({"synth", "--demo", "-o", demo_}).exitCode, 0);
  }
  static void TearDownTestSuite() { delete directory_; }

  static RunResult Decode(QStringList flags, const QString& channel = "0") {
    return Lxhost(QStringList{"decode", demo_, "-c", channel, "--items", "-", "--no-report", "--work-dir",
                              directory_->path()} +
                  flags);
  }

  static QTemporaryDir* directory_;
  static QString demo_;
};

QTemporaryDir* DecodeCommand::directory_ = nullptr;
QString DecodeCommand::demo_;

TEST_F(DecodeCommand, ListsEveryKindTheDemoSends) {
  const RunResult run = Decode({});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GT(lines.size(), 100u);
  EXPECT_EQ(lines[0], "position\ttime_s\tcode\tkind\tflags\tmeaning");
  const std::vector<std::string> kinds = Column(lines, 3);
  for (const char* kind : {"gap", "BEACON", "COMMIT", "SSD", "byte", "ESDHB", "ESDOK", "ESDERR", "ESDBRS", "NIT", "group"})
    EXPECT_TRUE(Contains(kinds, kind)) << kind;
  EXPECT_NE(run.out.find("FCS does NOT match"), std::string::npos);  // the demo's wrong FCS
}

TEST_F(DecodeCommand, HostStoreGivesTheSameItems) {
  const RunResult plugin = Decode({});
  const RunResult host = Decode({"--store", "host"});
  ASSERT_EQ(host.exitCode, 0) << host.err;
  EXPECT_EQ(host.out, plugin.out);
}

TEST_F(DecodeCommand, MarkersSetTheRange) {
  const RunResult run = Decode({"--from", "a", "--to", "b", "--cursor", "a=5000", "--cursor", "b=300us"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> positions = Column(Lines(run.out), 0);
  ASSERT_GE(positions.size(), 2u);
  EXPECT_EQ(positions.front(), "5000");
  EXPECT_EQ(positions.back(), "30000");
}

TEST_F(DecodeCommand, OptionFlagsReachTheOptionWords) {
  // Without MAC data, no frame is split into fields; with the FCS in byte
  // order the FCS items come in another order.
  const RunResult phy = Decode({"--no-mac-data"});
  ASSERT_EQ(phy.exitCode, 0) << phy.err;
  EXPECT_EQ(phy.out.find("destination address"), std::string::npos);
  EXPECT_NE(Decode({}).out.find("destination address"), std::string::npos);
  EXPECT_NE(Decode({"--fcs-byte-order"}).out, Decode({}).out);
}

struct UsageCase {
  const char* name;
  QStringList flags;
  const char* message;
  const char* channel = "0";
};

class DecodeCommandUsage : public DecodeCommand, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(DecodeCommandUsage, ExitsWithAMessageNamingTheValue) {
  const RunResult run = Decode(GetParam().flags, GetParam().channel);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, DecodeCommandUsage,
    ::testing::Values(UsageCase{"UnknownChannel", {}, "channel line7: the capture has channels 0 (", "line7"},
                      UsageCase{"BytesPerRow", {"--bytes-per-row", "12"}, "--bytes-per-row 12"},
                      UsageCase{"DataLimit", {"--data-limit", "5000"}, "--data-limit 5000"},
                      UsageCase{"Cursor", {"--cursor", "f=10"}, "--cursor f"},
                      UsageCase{"Store", {"--store", "disk"}, "--store disk"},
                      UsageCase{"OnlyWhat", {"--only", "warnings"}, "--only"},
                      UsageCase{"OnlyErrorsOfTheRawText", {"--only", "errors", "--report-format", "raw"},
                                "--only errors: the raw report is the plug-in's text as written"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodeCommand, WarnsWhenTheRateCannotResolveTheWindows) {
  const RunResult run = Decode({"--rate", "10000000"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("below about 16.7 MS/s"), std::string::npos) << run.err;
  EXPECT_EQ(Decode({}).err.find("below about"), std::string::npos);
}

// --- Item names and times ---------------------------------------------------

struct NameCase {
  const char* name;
  uint32_t code;
  const char* kind;
  const char* meaning;
};

class ItemNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ItemNames, KindAndMeaning) {
  EXPECT_STREQ(ItemKindName(GetParam().code), GetParam().kind);
  EXPECT_EQ(ItemMeaning(GetParam().code), GetParam().meaning);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ItemNames,
    ::testing::Values(NameCase{"Gap", 0x00000000, "gap", "nothing until the next item"},
                      NameCase{"FirstBeacon", 0x30C00000, "BEACON", "BEACON (N), first of a run"},
                      NameCase{"LengthType", 0xD51088B5, "byte", "length/type 0x88B5"},
                      NameCase{"Destination", 0xD42000FF, "byte", "destination address 0xFF"},
                      NameCase{"BadFcs", 0xD8500012, "byte", "FCS byte (FCS does NOT match) 0x12"},
                      NameCase{"Nit", 0xE0001900, "NIT", "code group not in the 4B/5B code: 0x19"},
                      NameCase{"FlushedGroup", 0xF0A01E00, "group", "code group 0x1E: nibble 0x0, descrambled 0x0"},
                      // The last group of a flushed row ends the row; nibble 0 is no delimiter.
                      NameCase{"LastFlushedGroup", 0xF0501E00, "group", "code group 0x1E: nibble 0x0, descrambled 0x0"},
                      NameCase{"MisplacedDelimiterLast", 0xF0F00700, "group",
                               "T or R in the wrong place: code group 0x07"},
                      NameCase{"EsdJab", 0x80E00000, "ESDJAB", "ESD followed by S: the sender's jabber timer cut it off"},
                      NameCase{"MisplacedDelimiter", 0xF0600D00, "group", "T or R in the wrong place: code group 0x0D"},
                      NameCase{"MisplacedData", 0xF1A00900, "group", "data code group in the wrong place: 0x09"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemListing, TimeToTheNanosecondAndFlags) {
  EXPECT_EQ(PositionTime(250'000'001, 100'000'000), "2.500000010");
  EXPECT_EQ(PositionTime(-3, 1'000'000'000), "-0.000000003");
  EXPECT_EQ(ItemLine(200, 0x30C00000, 100'000'000),
            "200\t0.000002000\t0x30C00000\tBEACON\trow-start row-end\tBEACON (N), first of a run");
}

TEST(InterruptGuard, FirstInterruptSetsTheAbortFlag) {
  int32_t abortFlag = 0;
  {
    InterruptGuard guard(&abortFlag);
    std::raise(SIGINT);
    EXPECT_TRUE(guard.Interrupted());
  }
  EXPECT_EQ(abortFlag, 1);
}

}  // namespace
}  // namespace lxhost
