// How frames that do not end with T R reach the report: every symbol that
// ends a frame on a row of its own at the clock of its code group, code
// groups and NITs never on a BEACON or DATA row, the bytes before an ESDERR
// listed plainly; and the frames of a PLCA burst (R R, COMMIT, T R).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/item_kinds.h"
#include "host/synth/crc32.h"
#include "tests/decoder/decoded_report.h"

namespace lx::testing {
namespace {

namespace cg = code_group;
using std::vector;

constexpr int64_t kGroupSamples = 40;  // 400 ns at 100 MS/s
constexpr size_t kSpecial = 0, kInformation = 10;
constexpr int kAnyClock = -1;
const vector<uint32_t> kSsd{cg::kJ, cg::kJ, cg::kH, cg::kH};
const vector<uint32_t> kTwoBytes = DataGroups({0x21, 0x43});  // four groups
const vector<uint32_t> kFiveBytes = DataGroups({0x21, 0x43, 0x65, 0x87, 0xA9});
const vector<uint32_t> kNineGroups(kFiveBytes.begin(), kFiveBytes.begin() + 9);

// One report row: its Special Code text, the code group (counted from the
// burst's first) whose position is its clock, and the colour pair of its
// Special Code cell (-1: not checked).
struct ExpectedRow {
  std::string text;
  int group;  // kAnyClock: a later burst
  int pair = -1;
};

struct RowCase {
  std::string name;
  vector<vector<uint32_t>> bursts;
  vector<ExpectedRow> rows;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class FrameEndRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(FrameEndRows, EverySymbolOnItsOwnRowAtItsOwnClock) {
  const RowCase& c = GetParam();
  const vector<int64_t> edges = BurstEdges(c.bursts);
  DecodeHarness harness(EdgeCapture(edges, edges.back() + 1000));
  harness.Settings().option1 = option1::kShowMacData | option1::kShowSync;
  const vector<lxtest::Row> rows = DecodeAndReport(harness);
  std::string texts;
  for (const lxtest::Row& row : rows) texts += std::to_string(row.clock) + " " + CellOf(row, kSpecial) + "; ";
  ASSERT_EQ(rows.size(), c.rows.size()) << texts;
  int64_t previous = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ExpectedRow& want = c.rows[i];
    SCOPED_TRACE("row " + std::to_string(i) + " " + want.text);
    EXPECT_EQ(CellOf(rows[i], kSpecial), want.text);
    if (want.group != kAnyClock) {
      EXPECT_EQ(rows[i].clock, edges.front() + want.group * kGroupSamples);
    }
    EXPECT_GT(rows[i].clock, previous);  // no row carries the clock of an earlier one
    previous = rows[i].clock;
    if (want.pair >= 0) {
      EXPECT_EQ(rows[i].pairs[kSpecial], want.pair);
    }
  }
}

const vector<ExpectedRow> kSsdRows{{"SYNC_COMMIT", 0}, {"SYNC_COMMIT", 1}, {"SSD", 2}, {"SSD", 3}};

vector<ExpectedRow> AfterSsd(vector<ExpectedRow> rest) {
  vector<ExpectedRow> rows = kSsdRows;
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, FrameEndRows,
    ::testing::Values(
        // The bytes before the ESDERR as a plain list, then ESD HB and ESD ERR.
        RowCase{"EsdErr",
                {Concat({kSsd, kTwoBytes, {cg::kT, cg::kK}})},
                AfterSsd({{"DATA", 4}, {"ESD HB", 8}, {"ESD ERR", 9, 13}})},
        // R after the data, then a quiet line: cut short at the next edge.
        RowCase{"EsdBrsThenQuietLine",
                {Concat({kSsd, kTwoBytes, {cg::kR}}), {cg::kN}},
                AfterSsd({{"UNKNOWN", 4}, {"ESD BRS", 8, 6}, {"BEACON", kAnyClock}})},
        RowCase{"EsdBrsThenBeacon",
                {Concat({kSsd, kTwoBytes, {cg::kR, cg::kN, cg::kN}})},
                {{"SYNC_COMMIT", 0}, {"SYNC_COMMIT", 1}, {"SSD", 2}, {"SSD", 3}, {"UNKNOWN", 4},
                 {"ESD BRS", 8}, {"BEACON", 9}}},
        // Nine groups: a full row of eight and a row of one, then the NIT.
        RowCase{"NitAfterNineGroups",
                {Concat({kSsd, kNineGroups, {0x10}}), {cg::kN}},
                AfterSsd({{"UNKNOWN", 4}, {"UNKNOWN", 12}, {"NIT", 13}, {"BEACON", kAnyClock}})},
        // A BEACON inside the data breaks the frame off before it.
        RowCase{"BeaconInsideData",
                {Concat({kSsd, kTwoBytes, {cg::kN, cg::kN}})},
                AfterSsd({{"UNKNOWN", 4}, {"BEACON", 8}})},
        RowCase{"Nit",
                {Concat({kSsd, kTwoBytes, {0x10}}), {cg::kN}},
                AfterSsd({{"UNKNOWN", 4}, {"NIT", 8, 1}, {"BEACON", kAnyClock}})},
        RowCase{"LineErrorAfterEsd",
                {Concat({kSsd, kTwoBytes, {cg::kT}}), {cg::kN}},
                AfterSsd({{"UNKNOWN", 4}, {"ESD HB", 8}, {"BEACON", kAnyClock}})},
        RowCase{"SsdInsideData",
                {Concat({kSsd, kTwoBytes, {cg::kH}}), {cg::kN}},
                AfterSsd({{"UNKNOWN", 4}, {"SSD", 8}, {"BEACON", kAnyClock}})},
        RowCase{"DataAfterEsd",
                {Concat({kSsd, kTwoBytes, {cg::kT}, {kTwoBytes[0]}}), {cg::kN}},
                AfterSsd({{"UNKNOWN", 4}, {"ESD HB", 8}, {"UNKNOWN", 9, 13}, {"BEACON", kAnyClock}})},
        // S after T: the jabber timer cut the frame off.
        RowCase{"EsdJab",
                {Concat({kSsd, kTwoBytes, {cg::kT, cg::kS}}), {cg::kN}},
                AfterSsd({{"UNKNOWN", 4}, {"ESD HB", 8}, {"ESD JAB", 9, 7}, {"BEACON", kAnyClock}})}),
    [](const auto& info) { return info.param.name; });

// The NIT row names the group in Information and holds no code groups.
TEST(FrameEndRows, NitRowHoldsOnlyTheNit) {
  const vector<int64_t> edges = BurstEdges({Concat({kSsd, kTwoBytes, {0x10}}), {cg::kN}});
  DecodeHarness harness(EdgeCapture(edges, edges.back() + 1000));
  const vector<lxtest::Row> rows = DecodeAndReport(harness);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(CellOf(rows[1], kSpecial), "NIT");
  EXPECT_EQ(CellOf(rows[1], kInformation), "Not In Table");
  EXPECT_EQ(CellOf(rows[1], 8), "");
}

// --- PLCA bursts ----------------------------------------------------------------

// Preamble rest, SFD, a frame of `payload` bytes after length/type 0x88B5,
// and its FCS.
vector<uint8_t> EthernetWire(uint8_t tag) {
  vector<uint8_t> mac{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, tag, 0x88, 0xB5};
  for (int i = 0; i < 46; ++i) mac.push_back(static_cast<uint8_t>(tag + i));
  vector<uint8_t> wire{0x55, 0x55, 0x55, 0x55, 0x55, 0xD5};
  wire.insert(wire.end(), mac.begin(), mac.end());
  const uint32_t crc = lxhost::synth::Crc32(mac.data(), mac.size());
  for (int i = 0; i < 4; ++i) wire.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return wire;
}

enum class BurstEnd {
  TR,                 // the last frame ends with T R
  CommitThenTR,       // every frame with R R, then COMMIT and T R
  CutShort,           // the last frame with R, then a quiet line
  RThenData,          // the last frame with R, then a data group
};

struct BurstCase {
  std::string name;
  int frames;
  BurstEnd end;
  std::string expected;  // the frames' endings, see Endings()
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

// One burst: each frame but the last followed by R R and COMMIT.
vector<uint32_t> BurstGroups(const BurstCase& c) {
  const vector<uint32_t> commit(6, cg::kJ);
  vector<uint32_t> groups;
  for (int f = 0; f < c.frames; ++f) {
    groups = Concat({groups, kSsd, DataGroups(EthernetWire(static_cast<uint8_t>(0x10 * (f + 1))))});
    const bool last = f == c.frames - 1;
    if (!last || c.end == BurstEnd::CommitThenTR) {
      groups = Concat({groups, {cg::kR, cg::kR}, commit});
    } else if (c.end == BurstEnd::TR) {
      groups = Concat({groups, {cg::kT, cg::kR}});
    } else if (c.end == BurstEnd::CutShort) {
      groups = Concat({groups, {cg::kR}});
    } else {
      groups = Concat({groups, {cg::kR}, {kTwoBytes[0]}});
    }
  }
  if (c.end == BurstEnd::CommitThenTR) groups = Concat({groups, {cg::kT, cg::kR}});
  return groups;
}

// What ends each frame, in order: "FCS" for a checked frame's FCS, "groups"
// for a frame flushed as code groups, and the end symbols HB, OK, BRS, ERR.
std::string Endings(const vector<Item>& items) {
  std::string text;
  item::Kind previous = item::Kind::Gap;
  for (const Item& i : items) {
    const item::Kind kind = item::KindOf(i.code);
    const char* word = nullptr;
    if (kind == item::Kind::FrameByte && item::SubKindOf(i.code) == 7 && item::IsFieldFirst(i.code)) word = "FCS";
    if (kind == item::Kind::CodeGroup && previous != item::Kind::CodeGroup) word = "groups";
    if (kind == item::Kind::EsdHb) word = "HB";
    if (kind == item::Kind::EsdOk) word = "OK";
    if (kind == item::Kind::EsdBrs) word = "BRS";
    if (word) text += (text.empty() ? "" : " ") + std::string(word);
    previous = kind;
  }
  return text;
}

class PlcaBurst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(PlcaBurst, EveryFrameOfTheBurstIsDecoded) {
  const vector<int64_t> edges = BurstEdges({BurstGroups(GetParam()), {cg::kN}});
  DecodeHarness harness(EdgeCapture(edges, edges.back() + 1000));
  const vector<Item> items = harness.Decode();
  EXPECT_EQ(Endings(items), GetParam().expected);
  for (size_t i = 1; i < items.size(); ++i) EXPECT_LE(items[i - 1].position, items[i].position) << i;
  // The end symbols of every frame are rows of their own.
  for (const Item& i : items) {
    if (!item::EndsStream(i.code)) continue;
    EXPECT_TRUE(item::IsRowStart(i.code) && item::IsRowEnd(i.code)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, PlcaBurst,
    ::testing::Values(BurstCase{"TwoFrames", 2, BurstEnd::TR, "FCS BRS OK FCS HB OK"},
                      BurstCase{"ThreeFrames", 3, BurstEnd::TR, "FCS BRS OK FCS BRS OK FCS HB OK"},
                      BurstCase{"FourFrames", 4, BurstEnd::TR, "FCS BRS OK FCS BRS OK FCS BRS OK FCS HB OK"},
                      // The burst timer ran out with no further frame: T R alone.
                      BurstCase{"TwoFramesThenCommitAndTR", 2, BurstEnd::CommitThenTR,
                                "FCS BRS OK FCS BRS OK HB OK"},
                      BurstCase{"ThreeFramesLastCutShort", 3, BurstEnd::CutShort, "FCS BRS OK FCS BRS OK groups BRS"},
                      BurstCase{"TwoFramesLastRThenData", 2, BurstEnd::RThenData, "FCS BRS OK groups BRS groups"}),
    [](const auto& info) { return info.param.name; });

// The T R after the COMMIT of a burst: an ESD HB row and an ESD OK row at
// their own clocks, and no DATA row.
TEST(PlcaBurst, BurstEndWithoutAFrameGivesOnlyItsSymbols) {
  const BurstCase c{"", 1, BurstEnd::CommitThenTR, ""};
  const vector<uint32_t> groups = BurstGroups(c);
  const vector<int64_t> edges = BurstEdges({groups, {cg::kN}});
  DecodeHarness harness(EdgeCapture(edges, edges.back() + 1000));
  const vector<lxtest::Row> rows = DecodeAndReport(harness);
  ASSERT_GE(rows.size(), 4u);
  const int64_t t = edges.front() + static_cast<int64_t>(groups.size() - 2) * kGroupSamples;
  const lxtest::Row& hb = rows[rows.size() - 3];
  const lxtest::Row& ok = rows[rows.size() - 2];
  EXPECT_EQ(CellOf(hb, kSpecial), "ESD HB");
  EXPECT_EQ(hb.clock, t);
  EXPECT_EQ(CellOf(ok, kSpecial), "ESD OK");
  EXPECT_EQ(ok.clock, t + kGroupSamples);
  EXPECT_EQ(CellOf(rows[rows.size() - 4], kSpecial), "ESD OK");  // the frame's, after its ESD BRS
  EXPECT_EQ(CellOf(rows[rows.size() - 5], kSpecial), "ESD BRS");
}

}  // namespace
}  // namespace lx::testing
