// The plug-in's line decoder against the reference decoder, item for item:
// on random lines (seeded, with jitter, glitches and missing edges, at
// several rates and layouts), on decode ranges that cut into bursts, on
// lines built where the rules of a frame's end meet, and on the
// synthesized demo bus. A failure names the first item where the two
// part, with the items around it in both.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/code_group_table.h"
#include "decoder/item_codes.h"
#include "host/synth/demo_scenario.h"
#include "host/synth/synthesizer.h"
#include "tests/decoder/decode_harness.h"
#include "tests/reference/random_line.h"
#include "tests/reference/reference_run.h"

namespace lx::testing {
namespace {

constexpr uint32_t kMacView = option1::kShowMacData;
constexpr uint32_t kRows16 = 1u << option1::kBytesPerRowShift;
constexpr uint32_t kRows32 = 2u << option1::kBytesPerRowShift;
constexpr uint32_t kRowsCode3 = 3u << option1::kBytesPerRowShift;
constexpr uint32_t kFilter37 = option1::kDataFilter | 37;
constexpr uint32_t kFilter21 = option1::kDataFilter | 21;
// Data limits one past a whole number of rows (L mod R = 1), and one byte.
constexpr uint32_t kFilter17 = option1::kDataFilter | 17;
constexpr uint32_t kFilter33 = option1::kDataFilter | 33;
constexpr uint32_t kFilter1 = option1::kDataFilter | 1;

reference::LevelFetch LevelsOf(const lxhost::Capture& capture, int channel) {
  return [&capture, channel](int64_t position, bool* level) {
    lxhost::SampleVector sample{};
    const int64_t next = capture.Fetch(position, sample.data());
    *level = channel >= 0 && channel < kMaxChannels && lxhost::Level(sample, channel);
    return next;
  };
}

std::string Around(const std::vector<Item>& items, size_t at) {
  std::ostringstream out;
  const size_t from = at > 4 ? at - 4 : 0;
  for (size_t i = from; i < items.size() && i < at + 5; ++i) out << (i == at ? " >" : "  ") << items[i];
  return out.str();
}

// Empty when the two agree; else where they part, with the items around.
std::string Difference(const std::vector<Item>& fast, const std::vector<Item>& reference) {
  size_t i = 0;
  while (i < fast.size() && i < reference.size() && fast[i] == reference[i]) ++i;
  if (i == fast.size() && i == reference.size()) return "";
  std::ostringstream out;
  out << "first difference at item " << i << " of " << fast.size() << " (fast) and " << reference.size()
      << " (reference)\n  fast:     " << Around(fast, i) << "\n  reference:" << Around(reference, i);
  return out.str();
}

// The kinds of the items, frame bytes by sub-kind (0xD0 + sub-kind).
std::set<uint32_t> KindsOf(const std::vector<Item>& items) {
  std::set<uint32_t> kinds;
  for (const Item& item : items) {
    const auto kind = static_cast<uint32_t>(item::KindOf(item.code));
    kinds.insert(kind == 0xD ? 0xD0 + item::SubKindOf(item.code) : kind);
  }
  return kinds;
}

// An item lasts until the next one begins, so positions never run backwards.
void ExpectPositionsInOrder(const std::vector<Item>& items) {
  for (size_t i = 1; i < items.size(); ++i)
    if (items[i].position < items[i - 1].position) {
      ADD_FAILURE() << "item " << i << " begins before the one ahead of it:" << Around(items, i);
      return;
    }
}

// Decodes `capture` with both decoders, `adjust` having had its say on the
// settings record; the reference's items.
std::vector<Item> ExpectSameItems(lxhost::Capture capture, uint32_t option1Word, uint32_t option3Word,
                                  bool withContext = true,
                                  const std::function<void(SettingsRecord&)>& adjust = nullptr) {
  DecodeHarness harness(std::move(capture), withContext);
  harness.Settings().option1 = option1Word;
  harness.Settings().option3 = option3Word;
  if (adjust) adjust(harness.Settings());
  const std::vector<Item> fast = harness.Decode();
  const std::vector<Item> reference =
      reference::DecodeCapture(harness.Settings(), LevelsOf(harness.Capture(), harness.Settings().channelIndex));
  const std::string difference = Difference(fast, reference);
  EXPECT_TRUE(difference.empty()) << difference;
  ExpectPositionsInOrder(reference);
  return reference;
}

void ExpectKinds(const std::vector<Item>& items, const std::set<uint32_t>& wanted) {
  const std::set<uint32_t> seen = KindsOf(items);
  for (uint32_t kind : wanted) EXPECT_TRUE(seen.count(kind)) << "no item of kind 0x" << std::hex << kind;
}

// How many times `codes` stand one after the other in `items`, the first
// of them not preceded by an item of kind `notAfter` (-1: any).
int CountRuns(const std::vector<Item>& items, const std::vector<uint32_t>& codes, int notAfter = -1) {
  int count = 0;
  for (size_t i = 1; i + codes.size() <= items.size(); ++i) {
    bool match = notAfter < 0 || item::KindOf(items[i - 1].code) != static_cast<item::Kind>(notAfter);
    for (size_t k = 0; match && k < codes.size(); ++k) match = items[i + k].code == codes[k];
    count += match ? 1 : 0;
  }
  return count;
}

// The PLCA burst endings are compared too: a frame completed by R R (ESD
// BRS and ESD OK after its bytes) and a burst ended by T R after COMMIT (ESD
// HB and ESD OK after no frame byte).
void ExpectBurstEndings(const std::vector<Item>& items) {
  const uint32_t brs = item::kEsdBrs | item::kCopied, ok = item::kEsdOk | item::kCopied;
  const uint32_t hb = item::kEsdHb | item::kCopied;
  EXPECT_GT(CountRuns(items, {brs, ok, item::kGap}), 0) << "no frame completed by R R";
  EXPECT_GT(CountRuns(items, {hb, ok, item::kGap}, 0xD), 0) << "no burst ended by T R after COMMIT";
}

// --- Random lines ------------------------------------------------------------------

struct RandomLineCase {
  const char* name;
  int64_t rate;
  int64_t jitterPs;
  double glitchRate;
  double dropEdgeRate;
  bool beyondWindows;
  uint64_t seed;
  uint32_t option1;
  uint32_t option3;
};

class ReferenceDecoderRandomLines : public ::testing::TestWithParam<RandomLineCase> {};

TEST_P(ReferenceDecoderRandomLines, AgreesItemForItem) {
  const RandomLineCase& c = GetParam();
  reference::RandomLineOptions options;
  options.timing.sampleRate = c.rate;
  options.timing.jitterPs = c.jitterPs;
  options.timing.glitchRate = c.glitchRate;
  options.timing.dropEdgeRate = c.dropEdgeRate;
  options.timing.beyondWindows = c.beyondWindows;
  options.timing.seed = c.seed;
  const std::vector<int64_t> edges = reference::RandomLineEdges(options);
  const std::vector<Item> items = ExpectSameItems(EdgeCapture(edges, edges.back() + 1000, c.rate), c.option1, c.option3);
  // The line reaches every way a burst can end: BEACONs, ESDERR, ESDJAB,
  // frames listed, code groups flushed, NITs, the endings of PLCA bursts.
  const uint32_t shownByte = 0xD6;
  ExpectKinds(items, {0x3, 0x4, 0x8, shownByte, 0xE, 0xF});
  if (c.option1 & kMacView) ExpectKinds(items, {0xD7, 0xD8});
  ExpectBurstEndings(items);
}

INSTANTIATE_TEST_SUITE_P(
    Seeded, ReferenceDecoderRandomLines,
    ::testing::Values(
        RandomLineCase{"Clean100MsMacView", 100'000'000, 0, 0, 0, false, 1, kMacView, 0},
        RandomLineCase{"Jitter100MsMacView", 100'000'000, 8'000, 0, 0, false, 2, kMacView, 0},
        RandomLineCase{"Glitches100MsMacView", 100'000'000, 2'000, 0.002, 0, false, 3, kMacView, 0},
        RandomLineCase{"MissingEdges100MsMacView", 100'000'000, 2'000, 0, 0.002, false, 4, kMacView, 0},
        RandomLineCase{"BeyondWindows125MsRows16Filter", 125'000'000, 7'000, 0, 0, true, 5,
                       kMacView | kRows16 | kFilter37, 0},
        RandomLineCase{"Jitter250MsRows32TransportHeader", 250'000'000, 6'000, 0.001, 0.001, false, 6,
                       kMacView | kRows32 | option1::kTransportHeader, option3::kFcsInByteOrder},
        RandomLineCase{"Jitter300MsRowsCode3", 300'000'000, 5'000, 0.001, 0, false, 7, kMacView | kRowsCode3, 0},
        RandomLineCase{"Jitter50MsByteList", 50'000'000, 3'000, 0, 0.001, false, 8, 0, 0},
        RandomLineCase{"Clean25MsByteListFilter", 25'000'000, 0, 0, 0, false, 9, kRows16 | kFilter21, 0},
        RandomLineCase{"Jitter1GsMacViewFilter", 1'000'000'000, 20'000, 0.001, 0.001, false, 10,
                       kMacView | kFilter21, option3::kFcsInByteOrder},
        RandomLineCase{"Jitter100MsMacViewFilter17", 100'000'000, 6'000, 0, 0, false, 12, kMacView | kFilter17, 0},
        RandomLineCase{"Jitter125MsRows16Filter17TransportHeader", 125'000'000, 5'000, 0.001, 0, false, 13,
                       kMacView | kRows16 | kFilter17 | option1::kTransportHeader, 0},
        RandomLineCase{"Jitter200MsRows32Filter33", 200'000'000, 8'000, 0, 0.001, false, 14,
                       kMacView | kRows32 | kFilter33, 0},
        RandomLineCase{"Clean100MsMacViewFilter1", 100'000'000, 0, 0, 0, false, 15, kMacView | kFilter1, 0},
        RandomLineCase{"Jitter100MsByteListFilter17", 100'000'000, 4'000, 0, 0, false, 16, kFilter17, 0},
        RandomLineCase{"Jitter100MsByteListRows32Filter33", 100'000'000, 4'000, 0.001, 0, false, 17,
                       kRows32 | kFilter33, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Decode ranges ------------------------------------------------------------------

// Where a range ends sits inside a burst: the first interval is measured
// from the reader's start, and the reader's last edge may lie past the end.
struct RangeCase {
  const char* name;
  double start;  // cursor A, as a fraction of the capture
  double end;    // cursor B
  double dataStart;
  double dataEnd;  // 0: the capture's end
};

class ReferenceDecoderRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ReferenceDecoderRanges, AgreesItemForItem) {
  const RangeCase& c = GetParam();
  reference::RandomLineOptions options;
  options.timing.jitterPs = 5'000;
  options.timing.seed = 11;
  options.bursts = 300;
  const std::vector<int64_t> edges = reference::RandomLineEdges(options);
  const int64_t end = edges.back() + 1000;
  const auto at = [end](double fraction) { return static_cast<int64_t>(static_cast<double>(end) * fraction); };
  constexpr uint32_t kCursorA = 2, kCursorB = 3;
  const uint32_t markers = kCursorA << option1::kStartMarkerShift | kCursorB << option1::kEndMarkerShift;
  const std::vector<Item> items =
      ExpectSameItems(EdgeCapture(edges, end), kMacView | markers, 0, true, [&](SettingsRecord& s) {
        s.markers[kCursorA] = at(c.start);
        s.markers[kCursorB] = at(c.end);
        s.dataStart = at(c.dataStart);
        s.dataEnd = c.dataEnd > 0 ? at(c.dataEnd) : 0;
      });
  ExpectKinds(items, {0x3, 0xD7});
}

INSTANTIATE_TEST_SUITE_P(
    Cursors, ReferenceDecoderRanges,
    ::testing::Values(RangeCase{"InsideBursts", 0.3, 0.6, 0, 0},
                      RangeCase{"EndBeforeStart", 0.71, 0.23, 0, 0},
                      RangeCase{"DataInsideTheRange", 0.1, 0.9, 0.25, 0.65},
                      RangeCase{"DataEndBeforeTheRangeEnd", 0.0, 1.0, 0, 0.77}),
    [](const auto& info) { return std::string(info.param.name); });

// A range that ends in the quiet after a burst, on a capture whose other
// channel keeps changing: the reader's search runs on past the end to the
// line's next edge, and a frame that this edge flushes has its gap at the
// range end.
TEST(ReferenceDecoderRanges, EndInEveryQuietStretch) {
  lxhost::synth::SynthOptions options;
  options.extraChannels = 1;
  const lxhost::Capture capture = lxhost::synth::SynthesizeCapture(lxhost::synth::DemoFrames(), options);
  std::vector<int64_t> edges;
  bool level = false;
  for (const lxhost::Run& run : capture.Runs())
    if (lxhost::Level(run.sample, 0) != level) {
      level = !level;
      edges.push_back(run.start);
    }
  constexpr uint32_t kCursorB = 3;
  constexpr int64_t kQuiet = 50;  // samples, well above a bit at 100 MS/s
  for (size_t i = 1; i < edges.size(); ++i) {
    if (edges[i] - edges[i - 1] < kQuiet) continue;
    SCOPED_TRACE("range end " + std::to_string(edges[i] - 1));
    ExpectSameItems(capture, kMacView | kCursorB << option1::kEndMarkerShift, 0, true,
                    [&](SettingsRecord& s) { s.markers[kCursorB] = edges[i] - 1; });
  }
}

// --- Frame endings around PLCA bursts --------------------------------------------------

// Lines built group by group where the rules of a frame's end meet: what
// may follow R R, the COMMIT and the T of a burst that has no further
// frame, a BEACON inside a frame, ESD and S, R after R.
struct EndingCase {
  const char* name;
  std::vector<std::vector<uint32_t>> bursts;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ReferenceDecoderEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ReferenceDecoderEndings, AgreeItemForItem) {
  const std::vector<int64_t> edges = BurstEdges(GetParam().bursts);
  for (uint32_t option1Word : {kMacView, kRows16 | kFilter17}) {
    SCOPED_TRACE(option1Word);
    ExpectSameItems(EdgeCapture(edges, edges.back() + 1000), option1Word, 0);
  }
}

namespace cg = code_group;
const std::vector<uint32_t> kSsd{cg::kJ, cg::kJ, cg::kH, cg::kH};
const std::vector<uint32_t> kFrame = DataGroups({0x55, 0x55, 0x55, 0x55, 0x55, 0xD5, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                 10, 11, 12, 0x88, 0xB5, 0x21, 0x43, 0x65, 0x87, 0xA9});
const std::vector<uint32_t> kOddNibbles(kFrame.begin(), kFrame.begin() + 5);
const std::vector<uint32_t> kRR{cg::kR, cg::kR};
const std::vector<uint32_t> kNext{cg::kN};  // a later burst: a line error first

std::vector<std::vector<uint32_t>> AfterBurstFrame(const std::vector<uint32_t>& rest) {
  return {Concat({kSsd, kFrame, kRR, rest}), kNext};
}
std::vector<std::vector<uint32_t>> AfterData(const std::vector<uint32_t>& rest) {
  return {Concat({kSsd, kFrame, rest}), kNext};
}

INSTANTIATE_TEST_SUITE_P(
    Corners, ReferenceDecoderEndings,
    ::testing::Values(
        EndingCase{"RRThenTRAtOnce", AfterBurstFrame({cg::kT, cg::kR})},
        EndingCase{"CommitThenTRWhileHunting", AfterBurstFrame({cg::kJ, cg::kJ, cg::kT, cg::kR})},
        EndingCase{"CommitThenTRLocked", AfterBurstFrame({cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kT, cg::kR})},
        EndingCase{"BeaconInCommitWhileHunting", AfterBurstFrame({cg::kJ, cg::kJ, cg::kN, cg::kJ, cg::kT, cg::kR})},
        EndingCase{"BeaconInCommitLocked",
                   AfterBurstFrame({cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kN, cg::kT, cg::kR})},
        EndingCase{"SsdHEndsCommit", AfterBurstFrame({cg::kJ, cg::kJ, cg::kH, cg::kT, cg::kR})},
        EndingCase{"IdleInCommit", AfterBurstFrame({cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kI, cg::kT, cg::kR})},
        EndingCase{"BurstEndThenS", AfterBurstFrame({cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kT, cg::kS})},
        EndingCase{"BurstEndThenK", AfterBurstFrame({cg::kJ, cg::kJ, cg::kT, cg::kK})},
        EndingCase{"BurstEndThenBeaconThenR", AfterBurstFrame({cg::kJ, cg::kT, cg::kN, cg::kR})},
        EndingCase{"BurstEndThenData", AfterBurstFrame({cg::kJ, cg::kT, kFrame[0], cg::kT, cg::kR})},
        EndingCase{"BurstEndThenT", AfterBurstFrame({cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kT, cg::kT, cg::kR})},
        EndingCase{"AllJSsdFrameAfterCommit",
                   AfterBurstFrame(Concat({{cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kJ, cg::kJ}, kFrame, {cg::kT, cg::kR}}))},
        EndingCase{"TwoBurstFramesThenCommitEnd",
                   AfterBurstFrame(Concat({{cg::kJ, cg::kJ, cg::kJ, cg::kJ}, kFrame, kRR, {cg::kJ, cg::kJ, cg::kT, cg::kR}}))},
        EndingCase{"OddNibbleBurstFrame",
                   {Concat({kSsd, kOddNibbles, kRR, kSsd, {kFrame[0], kFrame[1]}, {cg::kT, cg::kK}}), kNext}},
        EndingCase{"CommitCutByALineError", {Concat({kSsd, kFrame, kRR, {cg::kJ, cg::kJ}}), {cg::kJ, cg::kT, cg::kR}, kNext}},
        EndingCase{"RRR", AfterData({cg::kR, cg::kR, cg::kR})},
        EndingCase{"RTR", AfterData({cg::kR, cg::kT, cg::kR})},
        EndingCase{"RKR", AfterData({cg::kR, cg::kK, cg::kR})},
        EndingCase{"TRR", AfterData({cg::kT, cg::kR, cg::kR})},
        EndingCase{"TBeaconR", AfterData({cg::kT, cg::kN, cg::kR})},
        EndingCase{"RBeaconR", AfterData({cg::kR, cg::kN, cg::kR})},
        EndingCase{"BeaconThenT", AfterData({cg::kN, cg::kT})},
        EndingCase{"BeaconThenDataThenTR", AfterData({cg::kN, kFrame[0], cg::kT, cg::kR})},
        EndingCase{"BeaconThenH", AfterData({cg::kN, cg::kH})},
        EndingCase{"BeaconBeforeData", {Concat({kSsd, {cg::kN}, kFrame, {cg::kT, cg::kR}}), kNext}},
        EndingCase{"TSThenAFrame", AfterData(Concat({{cg::kT, cg::kS}, kSsd, kFrame, {cg::kT, cg::kR}}))},
        EndingCase{"SWithoutT", AfterData({cg::kS})}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Synthesized captures ----------------------------------------------------------

struct SynthCase {
  const char* name;
  int64_t rate;
  int64_t jitterPs;
  uint64_t seed;
  int extraChannels;
  bool withContext;
  uint32_t option1;
  uint32_t option3;
};

class ReferenceDecoderDemoBus : public ::testing::TestWithParam<SynthCase> {};

TEST_P(ReferenceDecoderDemoBus, AgreesItemForItem) {
  const SynthCase& c = GetParam();
  lxhost::synth::SynthOptions options;
  options.timing.sampleRate = c.rate;
  options.timing.jitterPs = c.jitterPs;
  options.timing.seed = c.seed;
  options.extraChannels = c.extraChannels;
  const std::vector<Item> items = ExpectSameItems(
      lxhost::synth::SynthesizeCapture(lxhost::synth::DemoFrames(), options), c.option1, c.option3, c.withContext);
  // The demo's frames are there: good and bad FCS, ESDERR, a NIT.
  if (c.option1 & kMacView)
    ExpectKinds(items, {0x3, 0x4, 0xD7, 0xD8, 0xE, 0xF});
  else
    ExpectKinds(items, {0x3, 0x4, 0xD6, 0xE, 0xF});
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndSeeds, ReferenceDecoderDemoBus,
    ::testing::Values(SynthCase{"Clean100Ms", 100'000'000, 0, 1, 0, true, kMacView, 0},
                      SynthCase{"Jitter100MsSeed2", 100'000'000, 10'000, 2, 0, true, kMacView, 0},
                      SynthCase{"Jitter100MsSeed3ByteList", 100'000'000, 10'000, 3, 0, false, 0, 0},
                      SynthCase{"Jitter125MsExtraChannels", 125'000'000, 8'000, 4, 2, true,
                                kMacView | kRows16, option3::kFcsInByteOrder},
                      SynthCase{"Jitter250MsTransportHeader", 250'000'000, 12'000, 5, 0, false,
                                kMacView | option1::kTransportHeader | kFilter21, 0},
                      SynthCase{"Jitter300MsRows32", 300'000'000, 15'000, 6, 0, true, kMacView | kRows32, 0},
                      SynthCase{"Jitter50MsFilter", 50'000'000, 5'000, 7, 0, true, kMacView | kFilter37, 0},
                      SynthCase{"Jitter1Gs", 1'000'000'000, 20'000, 8, 1, true, kMacView, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lx::testing
