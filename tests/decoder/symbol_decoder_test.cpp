// The symbol decoder: BEACON runs, the SSD hunt, frame endings, and the
// items of frames that end badly; the 4B/5B table and the descrambler.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "decoder/descrambler.h"
#include "decoder/item_codes.h"
#include "tests/decoder/decode_harness.h"

namespace lx::testing {
namespace {

namespace cg = code_group;
using std::vector;

constexpr int64_t kGroupSamples = 40;  // 400 ns at 100 MS/s
const vector<uint32_t> kSsd{cg::kJ, cg::kJ, cg::kH, cg::kH};
constexpr uint32_t kCopiedJ = item::kCommit | item::kCopied;
constexpr uint32_t kCopiedH = item::kSsdH | item::kCopied;
const vector<uint32_t> kCopiedSsd{kCopiedJ, kCopiedJ, kCopiedH, kCopiedH};

struct Decoded {
  vector<Item> items;
  vector<int64_t> edges;
};

Decoded DecodeBursts(const vector<vector<uint32_t>>& bursts, uint32_t option1 = option1::kShowMacData) {
  Decoded d;
  d.edges = BurstEdges(bursts);
  DecodeHarness harness(EdgeCapture(d.edges, d.edges.back() + 1000));
  harness.Settings().option1 = option1;
  d.items = harness.Decode();
  return d;
}

// The codes between the opening and the closing gap.
vector<uint32_t> InnerCodes(const vector<Item>& items) {
  vector<uint32_t> codes = CodesOf(items);
  EXPECT_GE(codes.size(), 2u);
  if (codes.size() < 2) return codes;
  return vector<uint32_t>(codes.begin() + 1, codes.end() - 1);
}

// The kind 0xF item of data code group `group` that carries `nibble`.
uint32_t FlushedGroup(uint32_t group, uint32_t nibble, uint32_t flags) {
  return item::kCodeGroup | flags | group << 8 | nibble << 4 | cg::Lookup(group);
}

// --- BEACON ------------------------------------------------------------------

TEST(Beacon, RunOfThreeThenALineErrorClosesIt) {
  const Decoded d = DecodeBursts({{cg::kN, cg::kN, cg::kN}, {cg::kN}});
  const int64_t first = d.edges.front();
  const int64_t second = d.edges.back() - 2 * 8 - 2 * 4 - 8 - 8;  // the lone N's first edge
  const vector<Item> expected{{0, item::kGap},
                              {first, item::kBeaconFirst},
                              {first + kGroupSamples, item::kBeaconNext},
                              {first + 2 * kGroupSamples, item::kBeaconNext},
                              {first + 3 * kGroupSamples, item::kGap},  // the run's last edge
                              {second, item::kBeaconFirst},             // a new run
                              {d.edges.back() + 1000, item::kGap}};
  EXPECT_EQ(d.items, expected);
}

// --- SSD hunt ----------------------------------------------------------------

struct SsdCase {
  const char* name;
  vector<uint32_t> groups;         // before two data groups, T and K
  vector<uint32_t> delimiters;     // the SSD symbols that ESD and K copy to the main stream
};

class SsdHunt : public ::testing::TestWithParam<SsdCase> {};

TEST_P(SsdHunt, LocksOnTwoJThenTwoHOrJ) {
  const vector<uint32_t> burst = Concat({GetParam().groups, DataGroups({0x5A}), {cg::kT, cg::kK}});
  vector<uint32_t> expected;
  for (uint32_t code : GetParam().delimiters) expected.push_back(code | item::kCopied);
  expected.push_back(item::FrameByteCode(item::ByteField::Data, item::kFieldFirst | item::kRowEndLast, 0x5A));
  expected.push_back(item::kEsdHb | item::kCopied);
  expected.push_back(item::kEsdErr | item::kCopied);
  expected.push_back(item::kGap);
  EXPECT_EQ(InnerCodes(DecodeBursts({burst}).items), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, SsdHunt,
    ::testing::Values(
        SsdCase{"JJHH", kSsd, {item::kCommit, item::kCommit, item::kSsdH, item::kSsdH}},
        SsdCase{"JJJJ", {cg::kJ, cg::kJ, cg::kJ, cg::kJ}, {item::kCommit, item::kCommit, item::kCommit, item::kCommit}},
        // A third J completes the SSD; the H groups after it join it.
        SsdCase{"CommitThenSsd",
                {cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kH, cg::kH},
                {item::kCommit, item::kCommit, item::kCommit, item::kCommit, item::kSsdH, item::kSsdH}},
        // J H: the H is rejected, both are dropped, and the hunt slides on.
        SsdCase{"JHRejected",
                {cg::kJ, cg::kH, cg::kJ, cg::kJ, cg::kH, cg::kH},
                {item::kCommit, item::kCommit, item::kSsdH, item::kSsdH}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Frame endings ---------------------------------------------------------------

TEST(FrameEnd, EsdThenRCompletesTheFrameAndEmptiesTheWorkingStreams) {
  // Two frames in one burst: the ESD and K of the second list only its own
  // symbols and byte, so nothing of the first was left in the working streams.
  const vector<uint32_t> burst =
      Concat({kSsd, DataGroups({0x12, 0x34}), {cg::kT, cg::kR}, kSsd, DataGroups({0x56}), {cg::kT, cg::kK}});
  const vector<uint32_t> expected = Concat(
      {kCopiedSsd,
       {item::FrameByteCode(item::ByteField::Data, item::kFieldFirst, 0x12),
        item::FrameByteCode(item::ByteField::Data, item::kRowEndLast, 0x34), item::kEsdHb | item::kCopied,
        item::kEsdOk | item::kCopied, item::kGap},
       kCopiedSsd,
       {item::FrameByteCode(item::ByteField::Data, item::kFieldFirst | item::kRowEndLast, 0x56),
        item::kEsdHb | item::kCopied, item::kEsdErr | item::kCopied, item::kGap}});
  // Show MAC data off: a plain byte list without any frame check.
  EXPECT_EQ(InnerCodes(DecodeBursts({burst}, 0).items), expected);
}

TEST(FrameEnd, NineDataGroupsThenAnInvalidGroup) {
  const vector<uint32_t> data = DataGroups({0x21, 0x43, 0x65, 0x87, 0xA9});  // 10 groups
  const vector<uint32_t> nine(data.begin(), data.begin() + 9);
  const Decoded d = DecodeBursts({Concat({kSsd, nine, {0x19}})});
  const uint32_t nibbles[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  vector<uint32_t> expected = kCopiedSsd;
  for (size_t j = 0; j < 9; ++j) {
    const uint32_t flags = j == 0 ? item::kCopied : j == 7 ? item::kRowEndLast : j == 8 ? item::kCopied | item::kRowEndLast : 0;
    expected.push_back(FlushedGroup(nine[j], nibbles[j], flags));
  }
  expected.push_back(item::kNit | 0x1900);
  expected.push_back(item::kGap);
  EXPECT_EQ(InnerCodes(d.items), expected);
  // The NIT at its group, the gap at the edge that completed it.
  const int64_t nitStart = d.edges.front() + 13 * kGroupSamples;
  const Item& nit = d.items[d.items.size() - 3];
  const Item& gap = d.items[d.items.size() - 2];
  EXPECT_EQ(nit.position, nitStart);
  EXPECT_EQ(gap.position, nitStart + kGroupSamples);
}

TEST(FrameEnd, DataThenRThenAQuietLineIsFlushedAtTheNextEdge) {
  const vector<uint32_t> data = DataGroups({0x21, 0x43});
  const Decoded d = DecodeBursts({Concat({kSsd, data, {cg::kR}}), {cg::kN}});
  const int64_t nextBurst = d.edges.back() - 2 * 8 - 2 * 4 - 8 - 8;
  vector<Item> tail(d.items.end() - 4, d.items.end());
  EXPECT_EQ(InnerCodes(d.items),
            Concat({kCopiedSsd,
                    {FlushedGroup(data[0], 1, item::kCopied), FlushedGroup(data[1], 2, 0),
                     FlushedGroup(data[2], 3, 0), FlushedGroup(data[3], 4, item::kRowEndLast),
                     item::kEsdBrs | item::kCopied, item::kGap, item::kBeaconFirst}}));
  EXPECT_EQ(tail[1].position, nextBurst);  // the gap at the first edge after the quiet line
}

// Frames that end in the wrong place: what follows the four SSD copies.
struct AbortCase {
  const char* name;
  vector<uint32_t> afterSsd;
  vector<uint32_t> expected;  // codes after the SSD copies; every case ends with a gap
};

const vector<uint32_t> kData = DataGroups({0x21});  // nibbles 1, 2

class FrameAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(FrameAbort, FlushesTheFrameSoFar) {
  const AbortCase& c = GetParam();
  vector<uint32_t> expected = kCopiedSsd;
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  expected.push_back(item::kGap);
  EXPECT_EQ(InnerCodes(DecodeBursts({Concat({kSsd, c.afterSsd})}).items), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, FrameAbort,
    ::testing::Values(
        // T right after the SSD: a misplaced delimiter, last of the groups.
        AbortCase{"TAfterSsd", {cg::kT}, {item::kCodeGroup | item::kMisplacedDelimiter | item::kCopied | item::kFieldLast | 0x0D00}},
        // R right after the SSD, likewise.
        AbortCase{"RAfterSsd", {cg::kR}, {item::kCodeGroup | item::kMisplacedDelimiter | item::kCopied | item::kFieldLast | 0x0700}},
        // Data after the ESD: the groups, then T and the misplaced data group.
        AbortCase{"DataAfterEsd",
                  Concat({kData, {cg::kT}, {kData[0]}}),
                  {FlushedGroup(kData[0], 1, item::kCopied), FlushedGroup(kData[1], 2, item::kRowEndLast),
                   item::kEsdHb | item::kCopied, item::kMisplacedGroup | item::kCopied | kData[0] << 8}},
        // A T after the ESD or after an R: a row of its own after that symbol.
        AbortCase{"TAfterEsd",
                  Concat({kData, {cg::kT, cg::kT}}),
                  {FlushedGroup(kData[0], 1, item::kCopied), FlushedGroup(kData[1], 2, item::kRowEndLast),
                   item::kEsdHb | item::kCopied,
                   item::kCodeGroup | item::kMisplacedDelimiter | item::kCopied | item::kRowEndLast | 0x0D00}},
        AbortCase{"TAfterBrs",
                  Concat({kData, {cg::kR, cg::kT}}),
                  {FlushedGroup(kData[0], 1, item::kCopied), FlushedGroup(kData[1], 2, item::kRowEndLast),
                   item::kEsdBrs | item::kCopied,
                   item::kCodeGroup | item::kMisplacedDelimiter | item::kCopied | item::kRowEndLast | 0x0D00}},
        // An H inside the data: the groups, an SSD item on a row of its own and a gap.
        AbortCase{"HInsideData",
                  Concat({kData, {cg::kH}}),
                  {FlushedGroup(kData[0], 1, item::kCopied), FlushedGroup(kData[1], 2, item::kRowEndLast),
                   item::kSsdH | item::kCopied}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameEnd, AnIInsideTheDataStopsDecodingUntilTheNextLineError) {
  // The I stays unconsumed, so the data, T and R after it decode to nothing;
  // the line error at the next burst flushes the two groups before the I.
  const vector<uint32_t> burst = Concat({kSsd, kData, {cg::kI}, kData, {cg::kT, cg::kR}});
  EXPECT_EQ(InnerCodes(DecodeBursts({burst, {cg::kN}}).items),
            Concat({kCopiedSsd,
                    {FlushedGroup(kData[0], 1, item::kCopied), FlushedGroup(kData[1], 2, item::kRowEndLast),
                     item::kGap, item::kBeaconFirst}}));
}

// --- A BEACON inside a frame ----------------------------------------------------------

// Whatever of a frame waits when a BEACON comes (data, or only the symbols
// of an SSD, a COMMIT or a burst's T) is written before it, so positions
// never run backwards; what follows the BEACON is not lost, and a gap or
// the next item closes it.
struct BeaconCase {
  const char* name;
  vector<uint32_t> before;  // groups whose items are not compared
  vector<uint32_t> rest;
  vector<std::pair<int, uint32_t>> expected;  // (group index in the burst, code) from the first group of `rest`
};

void PrintTo(const BeaconCase& c, std::ostream* os) { *os << c.name; }

class BeaconInsideFrame : public ::testing::TestWithParam<BeaconCase> {};

TEST_P(BeaconInsideFrame, KeepsTheItemsInOrder) {
  const BeaconCase& c = GetParam();
  const vector<uint32_t> burst = Concat({c.before, c.rest});
  const Decoded d = DecodeBursts({burst, {cg::kN}});
  const int64_t from = d.edges.front() + static_cast<int64_t>(c.before.size()) * kGroupSamples;
  const int64_t nextBurst = d.edges[BurstEdges({burst}).size()];
  vector<Item> tail;
  for (const Item& i : d.items)
    if (i.position >= from && i.position < nextBurst) tail.push_back(i);
  vector<Item> expected;
  for (const auto& [group, code] : c.expected) expected.push_back({d.edges.front() + group * kGroupSamples, code});
  EXPECT_EQ(tail, expected);
  for (size_t i = 1; i < d.items.size(); ++i) EXPECT_LE(d.items[i - 1].position, d.items[i].position) << i;
}

const vector<uint32_t> kBurstFrame =
    Concat({kSsd, DataGroups({0x55, 0x55, 0x55, 0x55, 0x55, 0xD5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x88, 0xB5,
                              0x21, 0x43, 0x65, 0x87, 0xA9}),
            {cg::kR, cg::kR}});  // 56 groups, completed by R R
constexpr int kC = 56;           // the first group after it
constexpr uint32_t kMisplacedRow = item::kCodeGroup | item::kMisplacedDelimiter | item::kCopied | item::kRowEndLast;
constexpr uint32_t kMisplacedT = kMisplacedRow | cg::kT << 8, kMisplacedR = kMisplacedRow | cg::kR << 8;
const uint32_t kMisplacedData = item::kMisplacedGroup | item::kCopied | kData[0] << 8;
constexpr uint32_t kHb = item::kEsdHb | item::kCopied, kOk = item::kEsdOk | item::kCopied;

vector<std::pair<int, uint32_t>> CommitThenBeaconThenTR(int js) {
  vector<std::pair<int, uint32_t>> items{{kC, item::kGap}};  // the frame's closing gap
  for (int j = 0; j < js; ++j) items.push_back({kC + j, kCopiedJ});
  const int n = kC + js;
  items.insert(items.end(), {{n, item::kBeaconFirst}, {n + 1, kHb}, {n + 2, kOk}, {n + 3, item::kGap}});
  return items;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BeaconInsideFrame,
    ::testing::Values(
        BeaconCase{"SsdThenBeaconThenT", {}, Concat({kSsd, {cg::kN, cg::kT}}),
                   {{0, kCopiedJ}, {1, kCopiedJ}, {2, kCopiedH}, {3, kCopiedH}, {4, item::kBeaconFirst},
                    {5, kMisplacedT}, {6, item::kGap}}},
        BeaconCase{"BurstEndThenBeaconThenR", kBurstFrame, {cg::kJ, cg::kT, cg::kN, cg::kR},
                   {{kC, item::kGap}, {kC, kCopiedJ}, {kC + 1, kHb}, {kC + 2, item::kBeaconFirst},
                    {kC + 3, kMisplacedR}, {kC + 4, item::kGap}}},
        // In the COMMIT the BEACON leaves the burst open, hunting or locked.
        BeaconCase{"BeaconInCommitWhileHunting", kBurstFrame, {cg::kJ, cg::kJ, cg::kN, cg::kJ, cg::kT, cg::kR},
                   {{kC, item::kGap}, {kC, kCopiedJ}, {kC + 1, kCopiedJ}, {kC + 2, item::kBeaconFirst},
                    {kC + 3, kCopiedJ}, {kC + 4, kHb}, {kC + 5, kOk}, {kC + 6, item::kGap}}},
        BeaconCase{"BeaconAfterTwoJ", kBurstFrame, {cg::kJ, cg::kJ, cg::kN, cg::kT, cg::kR},
                   CommitThenBeaconThenTR(2)},
        BeaconCase{"BeaconAfterFourJ", kBurstFrame, {cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kN, cg::kT, cg::kR},
                   CommitThenBeaconThenTR(4)},
        BeaconCase{"BeaconAfterFiveJ", kBurstFrame,
                   {cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kN, cg::kT, cg::kR}, CommitThenBeaconThenTR(5)},
        // After data the BEACON ends the frame: data after it is its marker and a gap.
        BeaconCase{"BeaconInsideDataThenData", Concat({kSsd, kData}),
                   {cg::kN, kData[0], cg::kT, cg::kR},
                   {{6, item::kBeaconFirst}, {7, kMisplacedData}, {8, item::kGap}}},
        BeaconCase{"BeaconInCommitThenData", kBurstFrame, {cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kN, kData[0]},
                   {{kC, item::kGap}, {kC, kCopiedJ}, {kC + 1, kCopiedJ}, {kC + 2, kCopiedJ}, {kC + 3, kCopiedJ},
                    {kC + 4, item::kBeaconFirst}, {kC + 5, kMisplacedData},
                    {kC + 6, item::kGap}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Tables -------------------------------------------------------------------------

TEST(CodeGroupTable, EveryNibbleOnceAndAsTheSynthesizerSendsIt) {
  std::set<uint32_t> nibbles;
  for (uint32_t v = 0; v < 32; ++v) {
    const uint8_t entry = cg::Lookup(v);
    if (!cg::IsNibble(entry)) continue;
    nibbles.insert(entry);
    EXPECT_EQ(lxhost::synth::DataGroup(entry), v) << "nibble " << int{entry};
  }
  EXPECT_EQ(nibbles.size(), 16u);
  int invalid = 0;
  for (uint32_t v = 0; v < 32; ++v) invalid += cg::IsInvalid(cg::Lookup(v));
  EXPECT_EQ(invalid, 9);  // 32 - 16 nibbles - H I J K N R T
}

TEST(Descrambler, FirstFourteenBitsPassUnchangedAfterAReset) {
  Descrambler descrambler;
  descrambler.Reset(17);
  const uint32_t nibbles[4] = {0xA, 0x5, 0xF, 0xF};
  uint32_t out[4];
  for (int i = 0; i < 4; ++i) out[i] = descrambler.Descramble(nibbles[i], 4);
  EXPECT_EQ(out[0], 0xAu);
  EXPECT_EQ(out[1], 0x5u);
  EXPECT_EQ(out[2], 0xFu);
  EXPECT_EQ(out[3] & 0x3u, 0x3u);  // bits 12 and 13
  EXPECT_NE(out[3], 0xFu);          // bit 14 is in(14) ^ in(0) = 1 ^ 0
}

// The one-step nibble against four single-bit steps, from every register
// state and for every nibble: the same output, and the same register after
// it (17 zero bits read the whole register back out).
TEST(Descrambler, NibbleStepEqualsFourBitSteps) {
  constexpr int kLength = 17;
  int mismatches = 0;
  for (uint32_t reg = 0; reg < (1u << kLength); ++reg) {
    Descrambler loaded;
    loaded.Reset(kLength);
    for (int bit = kLength - 1; bit >= 0; --bit) loaded.Descramble((reg >> bit) & 1u, 1);
    for (uint32_t nibble = 0; nibble < 16; ++nibble) {
      Descrambler bitwise = loaded;
      Descrambler nibblewise = loaded;
      const uint32_t expected = bitwise.Descramble(nibble, 4);
      const uint32_t actual = nibblewise.DescrambleNibble(nibble);
      const bool same = actual == expected && nibblewise.Descramble(0, kLength) == bitwise.Descramble(0, kLength);
      if (!same && ++mismatches <= 5) ADD_FAILURE() << "register " << reg << " nibble " << nibble;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace lx::testing
