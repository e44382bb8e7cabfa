// The PLCA schedule from hand-written items. The worked example, at
// 100 MS/s (10 ns per sample, 1 BT = 10 samples, to_timer 32 BT = 320):
//
//   1000  BEACON, 5 N (20 BT), ends 1200          cycle 0
//   1200  TO 0 idle, 32 BT
//   1520  TO 1: node 1 sends a 64-byte frame: 6 + 140 + 2 code groups,
//         5920 samples, ends 7440
//   7440  TO 2 idle
//   7760  TO 3: node 3, same frame, ends 13680
//  13680  BEACON (TO 3 was the last of 4)        cycle 1, length 12680
//  13880  TOs 0..3 idle, 4 x 320
//  15160  BEACON                                  cycle 2, length 1480
//  15700  range end
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/analysis/plca_analysis.h"
#include "tests/host/plca_items.h"

namespace lxhost::plca {
namespace {

using testing::BusItems;
using testing::kBitTime;
using testing::kRate;

constexpr int64_t kPsPerSample = 10'000;
constexpr int64_t kTo = 32 * kBitTime;

PlcaAnalysis Analyze(const BusItems& bus, PlcaSettings settings = {}) {
  return AnalyzePlca(bus.Codes().data(), bus.Positions().data(), bus.Codes().size(), kRate, settings);
}

// The worked example above.
BusItems WorkedExample() {
  BusItems bus;
  const int64_t beaconEnd = bus.Beacon(1000);
  const int64_t end1 = bus.Frame(beaconEnd + kTo, 1);
  bus.Frame(end1 + kTo, 3);
  const int64_t second = bus.Beacon(13680);
  bus.Beacon(second + 4 * kTo);
  bus.End(15700);
  return bus;
}

TEST(PlcaWorkedExample, CyclesTosNodeIdsAndTimesToTheBitTime) {
  const PlcaAnalysis a = Analyze(WorkedExample());
  ASSERT_EQ(a.cycles.size(), 3u);
  EXPECT_EQ(a.cycles[0].beaconPs, 1000 * kPsPerSample);
  EXPECT_EQ(a.cycles[0].beaconEndPs, 1200 * kPsPerSample);
  EXPECT_EQ(a.cycles[0].lengthPs, 12680 * kPsPerSample);
  EXPECT_EQ(a.cycles[0].tos, 4);
  EXPECT_EQ(a.cycles[0].transmissions, 2);
  EXPECT_FALSE(a.cycles[0].misplacedBeacon);
  EXPECT_EQ(a.cycles[1].lengthPs, 1480 * kPsPerSample);
  EXPECT_EQ(a.cycles[1].tos, 4);
  EXPECT_EQ(a.cycles[1].transmissions, 0);
  EXPECT_FALSE(a.cycles[2].lengthPs.has_value());  // open at the range end

  ASSERT_EQ(a.transmissions.size(), 2u);
  const Transmission& t1 = a.transmissions[0];
  EXPECT_EQ(t1.nodeId, 1);
  EXPECT_EQ(t1.startPs, 1520 * kPsPerSample);
  EXPECT_EQ(t1.endPs, 7440 * kPsPerSample);
  EXPECT_EQ(t1.offsetPs, 0);
  EXPECT_EQ(t1.idleTosBefore, 1);
  EXPECT_EQ(t1.frames, 1);
  EXPECT_EQ(t1.bytes, 64);
  EXPECT_EQ(t1.sourceMacs, std::vector<uint64_t>{0x020000000001});
  const Transmission& t3 = a.transmissions[1];
  EXPECT_EQ(t3.nodeId, 3);
  EXPECT_EQ(t3.startPs, 7760 * kPsPerSample);
  EXPECT_EQ(t3.endPs, 13680 * kPsPerSample);

  ASSERT_EQ(a.nodes.size(), 2u);
  EXPECT_EQ(a.nodes[0].nodeId, 1);
  EXPECT_EQ(a.nodes[0].latencyPs.median, 520 * kPsPerSample);  // 1520 - 1000
  EXPECT_EQ(a.nodes[1].nodeId, 3);
  EXPECT_EQ(a.nodes[1].latencyPs.median, 6760 * kPsPerSample);
  EXPECT_NEAR(a.nodes[1].busShare, 5920.0 / (15700 - 1000), 1e-9);
  ASSERT_TRUE(a.cycleLengthPs.has_value());
  EXPECT_EQ(a.cycleLengthPs->min, 1480 * kPsPerSample);
  EXPECT_EQ(a.cycleLengthPs->max, 12680 * kPsPerSample);
  EXPECT_EQ(a.emptyCycles, 1u);
  ASSERT_EQ(a.diagnostics.size(), 1u);
  EXPECT_EQ(a.diagnostics[0].kind, DiagnosticKind::EmptyCycle);
  EXPECT_EQ(a.diagnostics[0].firstCycle, 1u);
}

TEST(PlcaWorkedExample, RateThatDoesNotDivideAPicosecondSecond) {
  const BusItems bus = WorkedExample();
  const PlcaAnalysis a = AnalyzePlca(bus.Codes().data(), bus.Positions().data(), bus.Codes().size(), 99'999'999, {});
  ASSERT_EQ(a.cycles.size(), 3u);
  EXPECT_EQ(a.cycles[0].beaconPs, 10'000'000);    // 1000 samples of 10,000.0001 ps, truncated
  EXPECT_EQ(a.cycles[0].lengthPs, 126'800'001);  // 13680 samples: 136,800,001.4 ps
}

struct Expected {
  DiagnosticKind kind;
  std::optional<size_t> firstCycle;
  int nodeId;
  const char* textHas = "";
};

struct ScheduleCase {
  const char* name;
  std::function<BusItems()> bus;
  PlcaSettings settings;
  std::vector<int> nodeIds;  // of the transmissions, in order
  std::vector<Expected> diagnostics;
};

// Two busy cycles of the worked example's shape: nodes 1 and 3 each send,
// with `shift3` samples added to node 3's start in cycle `shiftCycle`, and
// node 1's address in cycle 1 being `mac1`.
BusItems TwoBusyCycles(int64_t shift3 = 0, int shiftCycle = 1, uint8_t mac1 = 1, int64_t beaconShift = 0) {
  BusItems bus;
  int64_t beacon = 1000;
  for (int cycle = 0; cycle < 2; ++cycle) {
    const int64_t end1 = bus.Frame(bus.Beacon(beacon) + kTo, cycle == 1 ? mac1 : 1);
    const int64_t end3 = bus.Frame(end1 + kTo + (cycle == shiftCycle ? shift3 : 0), 3);
    beacon = end3 + (cycle == 1 ? beaconShift : 0);
  }
  bus.Beacon(beacon);
  bus.End(beacon + 400);
  return bus;
}

const ScheduleCase kScheduleCases[] = {
    {"CleanBusGivesNoDiagnostic", [] { return TwoBusyCycles(); }, {}, {1, 3, 1, 3}, {}},
    {"StartThreeBitTimesLateIsWithinTolerance", [] { return TwoBusyCycles(3 * kBitTime); }, {}, {1, 3, 1, 3}, {}},
    {"StartTwelveBitTimesLateIsAnotherToTimer",
     [] { return TwoBusyCycles(12 * kBitTime); },
     {},
     {1, 3, 1, 3},
     {{DiagnosticKind::ToTimerMismatch, 1, 3}}},
    {"EightBitTimesLateAfterOneIdleToIsATimerOf40",
     [] { return TwoBusyCycles(8 * kBitTime, 0); },
     {},
     {1, 3, 1, 3},
     {{DiagnosticKind::ToTimerMismatch, 0, 3, "about 40 BT, not 32"}}},
    {"AnotherAddressInTo1IsADuplicateId",
     [] { return TwoBusyCycles(0, 1, 7); },
     {},
     {1, 3, 1, 3},
     {{DiagnosticKind::DuplicateId, 1, 1}}},
    {"EsdErrInATo1IsACollision",
     [] {
       BusItems bus;
       const int64_t end1 = bus.Frame(bus.Beacon(1000) + kTo, 1, 46, BusItems::kEsdErr);
       bus.Beacon(end1 + 3 * kTo);
       bus.End(end1 + 3 * kTo + 400);
       return bus;
     },
     {},
     {1},
     {{DiagnosticKind::DuplicateId, 0, 1}}},
    {"BeaconInsideATo",
     [] { return TwoBusyCycles(0, 1, 1, 16 * kBitTime); },
     {},
     {1, 3, 1, 3},
     {{DiagnosticKind::SecondCoordinator, 2, -1}}},
    {"FewerTosThanTheNodeCount",
     [] { return TwoBusyCycles(); },
     [] {
       PlcaSettings s;
       s.nodeCount = 6;
       return s;
     }(),
     {1, 3, 1, 3},
     {{DiagnosticKind::NodeCountTooSmall, 0, -1}}},
    {"NoBeaconIsPlcaOff",
     [] {
       BusItems bus;
       const int64_t end = bus.Frame(1000, 1);
       bus.Frame(end + 500, 2, 46, BusItems::kEsdErr);
       bus.End(end + 20000);
       return bus;
     },
     {},
     {-1, -1},
     {{DiagnosticKind::PlcaOff, std::nullopt, -1}}},
    {"TransmissionOverTwoMillisecondsIsJabber",
     [] {
       BusItems bus;
       const int64_t end = bus.Frame(bus.Beacon(1000), 0, 2600);
       bus.Beacon(end + 3 * kTo);
       bus.End(end + 3 * kTo + 400);
       return bus;
     },
     {},
     {0},
     {{DiagnosticKind::Jabber, 0, 0}}},
    {"CaptureStartingMidCycleLeavesTheFirstTransmissionUnplaced",
     [] {
       BusItems bus;
       const int64_t end = bus.Frame(200, 2);
       const int64_t end1 = bus.Frame(bus.Beacon(end + kTo) + kTo, 1);
       bus.Beacon(end1 + 2 * kTo);
       bus.End(end1 + 2 * kTo + 400);
       return bus;
     },
     {},
     {-1, 1},
     {}},
};

class PlcaSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(PlcaSchedule, NodeIdsAndDiagnostics) {
  const ScheduleCase& c = GetParam();
  const PlcaAnalysis a = Analyze(c.bus(), c.settings);
  std::vector<int> ids;
  for (const Transmission& t : a.transmissions) ids.push_back(t.nodeId);
  EXPECT_EQ(ids, c.nodeIds);
  ASSERT_EQ(a.diagnostics.size(), c.diagnostics.size()) << (a.diagnostics.empty() ? "" : a.diagnostics[0].text);
  for (size_t i = 0; i < c.diagnostics.size(); ++i) {
    EXPECT_EQ(a.diagnostics[i].kind, c.diagnostics[i].kind) << a.diagnostics[i].text;
    EXPECT_EQ(a.diagnostics[i].firstCycle, c.diagnostics[i].firstCycle) << a.diagnostics[i].text;
    EXPECT_EQ(a.diagnostics[i].nodeId, c.diagnostics[i].nodeId) << a.diagnostics[i].text;
    EXPECT_NE(a.diagnostics[i].text.find(c.diagnostics[i].textHas), std::string::npos) << a.diagnostics[i].text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlcaSchedule, ::testing::ValuesIn(kScheduleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlcaActivities, SingleNIsNoiseAndStartsNoCycle) {
  BusItems bus;
  bus.Beacon(1000, 1);
  bus.Beacon(2000);
  bus.End(3000);
  const PlcaAnalysis a = Analyze(bus);
  EXPECT_EQ(a.singleBeacons, 1u);
  ASSERT_EQ(a.cycles.size(), 1u);
  EXPECT_EQ(a.cycles[0].beaconPs, 2000 * kPsPerSample);
}

TEST(PlcaActivities, RangeEndingInsideATransmissionMarksItCut) {
  BusItems bus;
  const int64_t start = bus.Beacon(1000) + kTo;
  bus.Frame(start, 1);
  // drop the frame's closing gap: the range ends on its R
  std::vector<uint32_t> codes = bus.Codes();
  std::vector<int64_t> positions = bus.Positions();
  codes.back() = 0;
  positions.back() = positions[positions.size() - 2] + 20;
  const PlcaAnalysis a = AnalyzePlca(codes.data(), positions.data(), codes.size(), kRate, {});
  ASSERT_EQ(a.transmissions.size(), 1u);
  EXPECT_TRUE(a.transmissions[0].cut);
  EXPECT_EQ(a.transmissions[0].endPs, positions.back() * kPsPerSample);
}

TEST(PlcaActivities, EsdErrFrameWithoutGapEndsAtTheNextCommitAfterAQuietHole) {
  // ESD, K leaves no gap item: the next node's COMMIT after the idle hole
  // still begins a transmission of its own.
  BusItems bus;
  const int64_t end1 = bus.Frame(bus.Beacon(1000) + kTo, 1, 46, BusItems::kEsdErr);
  std::vector<uint32_t> codes = bus.Codes();
  std::vector<int64_t> positions = bus.Positions();
  codes.pop_back();
  positions.pop_back();
  BusItems next;
  next.Frame(end1 + kTo, 3);
  codes.insert(codes.end(), next.Codes().begin() + 1, next.Codes().end());
  positions.insert(positions.end(), next.Positions().begin() + 1, next.Positions().end());
  const PlcaAnalysis a = AnalyzePlca(codes.data(), positions.data(), codes.size(), kRate, {});
  ASSERT_EQ(a.transmissions.size(), 2u);
  EXPECT_EQ(a.transmissions[0].endPs, end1 * kPsPerSample);
  EXPECT_EQ(a.transmissions[1].nodeId, 3);
}

// How the plug-in ends a frame, and what one transmission then holds: each
// frame counted once, and bad once.
struct EndingCase {
  const char* name;
  std::function<void(BusItems& bus, int64_t at)> send;
  int frames;
  int badFrames;
  int codeGroupErrors;
  int esdErr;
  int jabber;
  bool endKnown;  // a frame ending is the last item
  int64_t bytes;  // after the SFD, FCS included
};

const EndingCase kEndingCases[] = {
    {"EsdErrFrameOfPlainBytes", [](BusItems& bus, int64_t at) { bus.Frame(at, 1, 46, BusItems::kEsdErr); }, 1, 1, 0,
     1, 0, true, 64},
    {"FcsBadFrame", [](BusItems& bus, int64_t at) { bus.Frame(at, 1, 46, BusItems::kFcsBad); }, 1, 1, 0, 0, 0, true, 64},
    {"FrameBrokenOffInItsSecondRowOfCodeGroups",
     [](BusItems& bus, int64_t at) { bus.BrokenFrame(at, 12, BusItems::kLineQuiet); }, 1, 1, 12, 0, 0, false, 0},
    {"FrameCutByEsdJab", [](BusItems& bus, int64_t at) { bus.BrokenFrame(at, 20, BusItems::kJabber); }, 1, 1, 20, 0,
     1, true, 0},
    {"BurstOfFramesEndedByRR",
     [](BusItems& bus, int64_t at) {
       bus.Frame(bus.Frame(bus.Frame(at, 1, 46, BusItems::kBurst), 1, 46, BusItems::kBurst), 1);
     },
     3, 0, 0, 0, 0, true, 3 * 64},
    {"BurstEndedByCommitThenTR",
     [](BusItems& bus, int64_t at) {
       bus.BurstEnd(bus.Frame(bus.Frame(at, 1, 46, BusItems::kBurst), 1, 46, BusItems::kBurst), 8);
     },
     2, 0, 0, 0, 0, true, 2 * 64},
};

class PlcaFrameEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(PlcaFrameEndings, CountEachFrameOnce) {
  const EndingCase& c = GetParam();
  BusItems bus;
  const int64_t start = bus.Beacon(1000) + kTo;
  c.send(bus, start);
  bus.End(bus.Positions().back() + 5000);
  const PlcaAnalysis a = Analyze(bus);
  ASSERT_EQ(a.transmissions.size(), 1u);
  const Transmission& t = a.transmissions[0];
  EXPECT_EQ(t.frames, c.frames);
  EXPECT_EQ(t.badFrames, c.badFrames);
  EXPECT_EQ(t.codeGroupErrors, c.codeGroupErrors);
  EXPECT_EQ(t.esdErr, c.esdErr);
  EXPECT_EQ(t.jabber, c.jabber);
  EXPECT_EQ(t.endKnown, c.endKnown);
  EXPECT_EQ(t.bytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlcaFrameEndings, ::testing::ValuesIn(kEndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame the decoder lost (an H inside it, a T in place of data) leaves it
// hunting through the rest of the burst, writing nothing: what it finds
// there within three code groups of quiet belongs to the same
// transmission. A frame broken off by a quiet line ends its transmission;
// its last data group may be of nibble 0 at a row end.
struct LostFrameCase {
  const char* name;
  uint32_t cut;
  uint32_t lastNibble;
  size_t transmissions;
};

const LostFrameCase kLostFrameCases[] = {
    {"HInsideTheFrame", BusItems::kHInside, 5, 1},
    {"TInPlaceOfData", BusItems::kMisplacedT, 5, 1},
    {"QuietLine", BusItems::kLineQuiet, 5, 2},
    {"QuietLineAfterANibbleZeroAtARowEnd", BusItems::kLineQuiet, 0, 2},
};

class PlcaLostFrames : public ::testing::TestWithParam<LostFrameCase> {};

TEST_P(PlcaLostFrames, NextStartHalfAMicrosecondLater) {
  const LostFrameCase& c = GetParam();
  BusItems bus;
  const int64_t end = bus.BrokenFrame(bus.Beacon(1000) + kTo, 12, c.cut, c.lastNibble);
  bus.End(bus.Frame(end + 50, 1) + 5000);
  const PlcaAnalysis a = Analyze(bus);
  EXPECT_EQ(a.transmissions.size(), c.transmissions);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlcaLostFrames, ::testing::ValuesIn(kLostFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BurstCase {
  const char* name;
  int burstCount;
  int burstTimer;
  size_t overCount;
  size_t overTimer;
};

// Three frames in TO 1, the first two ended by R R as frames of a PLCA
// burst, each joined to the one before by COMMIT J J and the SSD's J J:
// 2 code groups (8 BT) between a frame's end and the next SSD.
const BurstCase kBurstCases[] = {
    {"WithinCountAndTimer", 2, 8, 0, 0},
    {"MoreFramesThanTheCount", 1, 8, 1, 0},
    {"LongerWaitThanTheTimer", 2, 7, 0, 1},
};

class PlcaBursts : public ::testing::TestWithParam<BurstCase> {};

TEST_P(PlcaBursts, FramesJoinedByCommitAreOneTransmission) {
  BusItems bus;
  int64_t end = bus.Beacon(1000) + kTo;
  for (int i = 0; i < 3; ++i) end = bus.Frame(end, 1, 46, i < 2 ? BusItems::kBurst : BusItems::kEsdOk);
  bus.Beacon(end + 2 * kTo);
  bus.End(end + 2 * kTo + 400);
  PlcaSettings settings;
  settings.burstCount = GetParam().burstCount;
  settings.burstTimer = GetParam().burstTimer;
  const PlcaAnalysis a = Analyze(bus, settings);
  ASSERT_EQ(a.transmissions.size(), 1u);
  EXPECT_EQ(a.transmissions[0].frames, 3);
  EXPECT_EQ(a.transmissions[0].maxBurstGapPs, 8 * kBitTime * kPsPerSample);
  ASSERT_EQ(a.nodes.size(), 1u);
  EXPECT_EQ(a.nodes[0].burstFrames, 2);
  EXPECT_EQ(a.cycles[0].tos, 4);
  EXPECT_EQ(a.bursts.overCount, GetParam().overCount);
  EXPECT_EQ(a.bursts.overTimer, GetParam().overTimer);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlcaBursts, ::testing::ValuesIn(kBurstCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lxhost::plca
