// The synthesizer's line code: code-group intervals, the scrambler against
// the decoder's descrambler, and whole frames read back from captures at
// many sample rates and timing errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decoder/descrambler.h"
#include "host/error.h"
#include "host/synth/code_groups.h"
#include "host/synth/dme_modulator.h"
#include "host/synth/frame_encoder.h"
#include "host/synth/scrambler.h"
#include "host/synth/synthesizer.h"
#include "tests/host/line_reader.h"

namespace lxhost::synth {
namespace {

// --- Code groups as edge intervals -------------------------------------

struct GroupCase {
  const char* name;
  CodeGroup group;
  std::vector<int64_t> intervals;  // samples at 100 MS/s
};

class GroupIntervals : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupIntervals, AtHundredMegasamples) {
  std::vector<int64_t> edges;
  DmeModulator modulator{LineTiming{}};
  modulator.Silence(1'000'000);
  const CodeGroup group = GetParam().group;
  modulator.Burst(&group, 1, edges);
  std::vector<int64_t> intervals;
  for (size_t i = 1; i < edges.size(); ++i) intervals.push_back(edges[i] - edges[i - 1]);
  EXPECT_EQ(intervals, GetParam().intervals);
  EXPECT_EQ(edges.front(), 100);  // 1 us of silence at 10 ns per sample
}

INSTANTIATE_TEST_SUITE_P(
    Synth, GroupIntervals,
    ::testing::Values(GroupCase{"J", kGroupJ, {8, 8, 8, 4, 4, 4, 4}},
                      GroupCase{"N", kGroupN, {8, 8, 8, 4, 4, 8}},
                      GroupCase{"T", kGroupT, {4, 4, 8, 4, 4, 4, 4, 8}},
                      GroupCase{"R", kGroupR, {4, 4, 4, 4, 4, 4, 8, 8}},
                      GroupCase{"K", kGroupK, {4, 4, 8, 8, 8, 4, 4}},
                      GroupCase{"H", kGroupH, {8, 8, 4, 4, 8, 8}},
                      GroupCase{"Nibble0", DataGroup(0), {8, 4, 4, 4, 4, 4, 4, 4, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Scrambler against the decoder's descrambler ------------------------

// Scrambles `frames` bit streams one after the other and descrambles each
// with a descrambler reset at its start, as the decoder does at an SSD.
std::vector<std::vector<int>> RoundTrip(const std::vector<std::vector<int>>& frames,
                                        ScramblerSync sync, std::vector<std::vector<int>>* sent) {
  Scrambler scrambler;
  std::vector<std::vector<int>> out;
  for (const auto& frame : frames) {
    if (sync == ScramblerSync::ResetAtSsd) scrambler.Reset();
    lx::Descrambler descrambler;
    descrambler.Reset(17);
    std::vector<int> bits, line;
    for (int b : frame) {
      const auto s = static_cast<int>(scrambler.Scramble(static_cast<uint32_t>(b), 1));
      line.push_back(s);
      bits.push_back(static_cast<int>(descrambler.Descramble(static_cast<uint32_t>(s), 1)));
    }
    out.push_back(bits);
    if (sent) sent->push_back(line);
  }
  return out;
}

std::vector<std::vector<int>> RandomFrames() {
  std::mt19937 random(7);
  std::vector<std::vector<int>> frames;
  for (int length : {64, 17, 200, 40}) {
    frames.emplace_back();
    for (int i = 0; i < length; ++i) frames.back().push_back(static_cast<int>(random() & 1u));
  }
  return frames;
}

TEST(SynthScrambler, ResetAtSsdGivesBackEveryBit) {
  const auto frames = RandomFrames();
  EXPECT_EQ(RoundTrip(frames, ScramblerSync::ResetAtSsd, nullptr), frames);
}

TEST(SynthScrambler, ContinuousGivesBackAllButTheFirst17BitsOfEachLaterFrame) {
  const auto frames = RandomFrames();
  std::vector<std::vector<int>> sent;
  const auto got = RoundTrip(frames, ScramblerSync::Continuous, &sent);
  EXPECT_EQ(got.front(), frames.front());  // the register starts cleared
  for (size_t f = 1; f < frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    // The sent bits of the previous frames, the latest last.
    std::vector<int> history;
    for (size_t g = 0; g < f; ++g) history.insert(history.end(), sent[g].begin(), sent[g].end());
    auto previous = [&](size_t back) { return history[history.size() - back]; };
    for (size_t k = 0; k < frames[f].size(); ++k) {
      int expected = frames[f][k];
      if (k < 17) expected ^= previous(17 - k);
      if (k < 14) expected ^= previous(14 - k);
      ASSERT_EQ(got[f][k], expected) << "bit " << k;
    }
  }
}

TEST(SynthScrambler, ContinuousDescramblerRecoversTheWholeStreamAfter17Bits) {
  std::mt19937 random(3);
  Scrambler scrambler;
  lx::Descrambler descrambler;
  descrambler.Reset(17);
  for (int k = 0; k < 5000; ++k) {
    const uint32_t nibble = random() & 0xFu;
    const uint32_t back = descrambler.Descramble(scrambler.Scramble(nibble, 4), 4);
    if (k >= 5) {
      ASSERT_EQ(back, nibble) << "nibble " << k;
    }
  }
}

// --- Wire bytes of a frame ---------------------------------------------

TEST(SynthFrameBytes, PreambleSfdFrameAndFcsLeastSignificantByteFirst) {
  Frame f;
  for (char c : std::string("123456789")) f.bytes.push_back(static_cast<uint8_t>(c));
  const std::vector<uint8_t> head = {0x55, 0x55, 0x55, 0x55, 0x55, 0xD5};
  std::vector<uint8_t> expected = head;
  expected.insert(expected.end(), f.bytes.begin(), f.bytes.end());
  const std::vector<uint8_t> goodFcs = {0x26, 0x39, 0xF4, 0xCB};  // CRC-32 0xCBF43926
  const std::vector<uint8_t> badFcs = {0xD9, 0xC6, 0x0B, 0x34};

  auto with = [&](const std::vector<uint8_t>& fcs) {
    std::vector<uint8_t> v = expected;
    v.insert(v.end(), fcs.begin(), fcs.end());
    return v;
  };
  EXPECT_EQ(FrameEncoder::WireBytes(f), with(goodFcs));
  f.corruptFcs = true;
  EXPECT_EQ(FrameEncoder::WireBytes(f), with(badFcs));
  f.fcsIncluded = true;  // the bytes go out as they are
  EXPECT_EQ(FrameEncoder::WireBytes(f), with({}));
}

TEST(SynthFrameBytes, InvalidCodeGroupEndsTheBurstAtItsNibble) {
  Frame f;
  f.bytes.assign(20, 0x00);
  f.ending = FrameEnding::InvalidCodeGroup;
  f.cutAt = 13;
  FrameEncoder encoder(ScramblerSync::ResetAtSsd);
  std::vector<CodeGroup> groups;
  encoder.Encode(f, groups);
  ASSERT_EQ(groups.size(), 4u + 13u + 1u);
  EXPECT_EQ(groups.back(), kGroupInvalid);
  f.cutAt = 1000;  // past the end: in place of the ESD
  groups.clear();
  encoder.Encode(f, groups);
  EXPECT_EQ(groups.size(), 4u + 2u * (6u + 20u + 4u) + 1u);
  EXPECT_EQ(groups.back(), kGroupInvalid);
}

// --- Frames read back from synthesized captures -------------------------

std::vector<uint8_t> DataGroupToNibble() {
  std::vector<uint8_t> table(32, 0xFF);
  for (uint8_t n = 0; n < 16; ++n) table[DataGroup(n)] = n;
  return table;
}

// The bytes after the SSD of every frame burst, descrambled as the decoder
// does (register cleared at the SSD), and the code group that ended it.
struct ReadFrame {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> ending;
  size_t commitGroups = 0;
};

std::vector<ReadFrame> ReadFrames(const Capture& capture, int channel, size_t* beacons) {
  static const std::vector<uint8_t> nibbleOf = DataGroupToNibble();
  std::vector<ReadFrame> frames;
  for (const testing::Burst& burst : testing::ReadBursts(capture, channel)) {
    EXPECT_EQ(burst.invalidIntervals, 0u);
    const auto& g = burst.groups;
    if (!g.empty() && g.front() == kGroupN) {
      for (uint8_t x : g) EXPECT_EQ(x, kGroupN);
      ++*beacons;
      continue;
    }
    ReadFrame f;
    size_t i = 0;
    while (i < g.size() && g[i] == kGroupJ) ++i;
    EXPECT_GE(i, 2u);
    f.commitGroups = i - 2;
    EXPECT_TRUE(i + 1 < g.size() && g[i] == kGroupH && g[i + 1] == kGroupH);
    i += 2;
    lx::Descrambler descrambler;
    descrambler.Reset(17);
    std::vector<uint8_t> nibbles;
    for (; i < g.size() && nibbleOf[g[i]] != 0xFF; ++i)
      nibbles.push_back(static_cast<uint8_t>(descrambler.Descramble(nibbleOf[g[i]], 4)));
    f.ending.assign(g.begin() + static_cast<long>(i), g.end());
    for (size_t n = 0; n + 1 < nibbles.size(); n += 2)
      f.bytes.push_back(static_cast<uint8_t>(nibbles[n] | (nibbles[n + 1] << 4)));
    frames.push_back(f);
  }
  return frames;
}

std::vector<Frame> TestFrames() {
  std::vector<Frame> frames;
  std::mt19937 random(11);
  for (size_t length : {60u, 14u, 300u, 61u}) {
    Frame f;
    for (size_t i = 0; i < length; ++i) f.bytes.push_back(static_cast<uint8_t>(random()));
    frames.push_back(f);
  }
  frames[1].ending = FrameEnding::EsdErr;
  frames[2].ending = FrameEnding::EsdBrs;
  frames[3].corruptFcs = true;
  return frames;
}

struct LineCase {
  const char* name;
  int64_t rate;
  double ppm;
  int64_t jitterPs;
  ScramblerSync sync;
  bool plca;
};

class SynthLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SynthLine, FramesComeBackFromTheCapture) {
  const LineCase& c = GetParam();
  SynthOptions options;
  options.timing.sampleRate = c.rate;
  options.timing.bitRatePpm = c.ppm;
  options.timing.jitterPs = c.jitterPs;
  options.scrambler = c.sync;
  options.plca.enabled = c.plca;
  const std::vector<Frame> frames = TestFrames();
  const Capture capture = SynthesizeCapture(frames, options);
  ASSERT_EQ(capture.SampleRate(), c.rate);
  ASSERT_EQ(capture.ChannelCount(), 1);

  size_t beacons = 0;
  const std::vector<ReadFrame> read = ReadFrames(capture, 0, &beacons);
  ASSERT_EQ(read.size(), frames.size());
  if (c.plca) EXPECT_GE(beacons, 2u);  // at least one cycle and the trailing one
  else EXPECT_EQ(beacons, 0u);

  const std::vector<std::vector<uint8_t>> endings = {
      {kGroupT, kGroupR}, {kGroupT, kGroupK}, {kGroupR}, {kGroupT, kGroupR}};
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const std::vector<uint8_t> wire = FrameEncoder::WireBytes(frames[i]);
    ASSERT_EQ(read[i].bytes.size(), wire.size());
    // Bits 0..16 carry the previous frame's scrambler state when the
    // register runs on; the first frame starts cleared.
    const size_t exactFrom = c.sync == ScramblerSync::Continuous && i > 0 ? 3 : 0;
    EXPECT_EQ(std::vector<uint8_t>(read[i].bytes.begin() + static_cast<long>(exactFrom), read[i].bytes.end()),
              std::vector<uint8_t>(wire.begin() + static_cast<long>(exactFrom), wire.end()));
    EXPECT_EQ(read[i].ending, endings[i]);
    EXPECT_EQ(read[i].commitGroups, c.plca ? 2u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Synth, SynthLine,
    ::testing::Values(
        LineCase{"Default", 100'000'000, 0, 0, ScramblerSync::Continuous, true},
        LineCase{"ResetAtSsd", 100'000'000, 0, 0, ScramblerSync::ResetAtSsd, true},
        LineCase{"NoPlca", 100'000'000, 0, 0, ScramblerSync::Continuous, false},
        LineCase{"Rate20M", 20'000'000, 0, 0, ScramblerSync::Continuous, true},
        LineCase{"Rate25M", 25'000'000, 0, 0, ScramblerSync::Continuous, true},
        LineCase{"Rate31M", 31'000'000, 0, 0, ScramblerSync::Continuous, true},
        LineCase{"Rate40MJitter", 40'000'000, 0, 8'000, ScramblerSync::Continuous, true},
        LineCase{"Rate250MJitterFast", 250'000'000, -5'000, 10'000, ScramblerSync::Continuous, true},
        LineCase{"Rate300MSlow", 300'000'000, 20'000, 3'000, ScramblerSync::ResetAtSsd, true},
        LineCase{"Rate1GJitter", 1'000'000'000, 100, 15'000, ScramblerSync::Continuous, true}),
    [](const auto& info) { return std::string(info.param.name); });

// "B" for a BEACON burst of `beaconGroups` N, "F<byte>" for a frame burst
// whose first destination byte (after preamble and SFD) is <byte>.
std::string BurstSequence(const Capture& capture, size_t beaconGroups) {
  size_t beacons = 0;
  std::string sequence;
  const std::vector<ReadFrame> frames = ReadFrames(capture, 0, &beacons);
  size_t frame = 0;
  for (const testing::Burst& burst : testing::ReadBursts(capture, 0)) {
    if (!burst.groups.empty() && burst.groups.front() == kGroupN) {
      sequence += burst.groups.size() == beaconGroups ? "B " : "B? ";
    } else {
      sequence += "F" + std::to_string(frames.at(frame++).bytes.at(6)) + " ";
    }
  }
  return sequence;
}

TEST(SynthPlca, FramesWaitForTheirNodesTransmitOpportunity) {
  std::vector<Frame> frames(4);
  const int nodes[] = {1, 0, 2, 6};  // 6 is node 2 of 4
  for (uint8_t i = 0; i < 4; ++i) {
    frames[i].bytes.assign(20, i);
    frames[i].node = nodes[i];
  }
  SynthOptions options;
  options.plca.beaconGroups = 3;
  options.plca.trailingCycles = 2;
  // Cycle 1: node 1 sends frame 0; frame 1 (node 0) waits for cycle 2,
  // where node 2 sends frame 2; frame 3 (node 2 again) waits for cycle 3.
  EXPECT_EQ(BurstSequence(SynthesizeCapture(frames, options), 3), "B F0 B F1 F2 B F3 B B ");
}

// The quiet stretch before each burst, in samples at 100 MS/s: from the
// end of the previous burst (its first edge plus 40 samples per code group)
// to the first edge of this one; the first from the capture start.
std::vector<int64_t> QuietBeforeBursts(const Capture& capture) {
  const std::vector<int64_t> edges = testing::SignalEdges(capture, 0);
  const std::vector<testing::Burst> bursts = testing::ReadBursts(capture, 0);
  std::vector<int64_t> starts{edges.front()};
  for (size_t i = 1; i < edges.size(); ++i)
    if (edges[i] - edges[i - 1] > 10) starts.push_back(edges[i]);
  EXPECT_EQ(starts.size(), bursts.size());
  std::vector<int64_t> quiet;
  int64_t end = 0;
  for (size_t i = 0; i < starts.size() && i < bursts.size(); ++i) {
    quiet.push_back(starts[i] - end);
    end = starts[i] + 40 * static_cast<int64_t>(bursts[i].groups.size());
  }
  return quiet;
}

// Worked out by hand, at 10 samples per bit time: the BEACON (20 BT) after
// the 2 us lead-in; TO 0 begins at its end, an idle TO lasts to_timer, a
// node starts 2 BT into its TO, a used TO ends with the carrier, and the
// coordinator's BEACON comes 2 BT into the TO after the last one.
struct TimingCase {
  const char* name;
  std::vector<int> nodes;  // of the frames, in order
  int64_t opportunityPs;
  std::vector<int64_t> quiet;
};

class SynthPlcaTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SynthPlcaTiming, TransmitOpportunitiesElapseToTheBitTime) {
  const TimingCase& c = GetParam();
  std::vector<Frame> frames;
  for (int node : c.nodes) {
    Frame f;
    f.bytes.assign(20, static_cast<uint8_t>(node));
    f.node = node;
    frames.push_back(f);
  }
  SynthOptions options;
  options.plca.opportunityPs = c.opportunityPs;
  const Capture capture = SynthesizeCapture(frames, options);
  EXPECT_EQ(QuietBeforeBursts(capture), c.quiet);
  for (const testing::Burst& burst : testing::ReadBursts(capture, 0)) {
    if (burst.groups.front() == kGroupN) {
      EXPECT_EQ(burst.groups.size(), 5u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Synth, SynthPlcaTiming,
    ::testing::Values(
        // BEACON; TO 0, 1 idle, node 2; TO 3 idle, BEACON; TO 0 idle, node 1;
        // TO 2, 3 idle, BEACON.
        TimingCase{"NodesTwoThenOne", {2, 1}, 3'200'000, {200, 660, 340, 340, 660}},
        // Node 0 sends at once; node 3 after TO 1 and 2 idle for 40 BT
        // each; its TO was the last: the BEACON follows.
        TimingCase{"NodesZeroThenThreeTimerForty", {0, 3}, 4'000'000, {200, 20, 820, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SynthPlca, NodesFollowSourceAddressesInOrderOfAppearance) {
  std::vector<Frame> frames(5);
  const uint8_t sources[] = {7, 9, 7, 3, 9};  // nodes 0, 1, 0, 2, 1
  for (uint8_t i = 0; i < 5; ++i) {
    frames[i].bytes.assign(20, i);
    std::fill(frames[i].bytes.begin() + 6, frames[i].bytes.begin() + 12, sources[i]);
    frames[i].bytes[0] = i;
  }
  SynthOptions options;
  options.plca.trailingCycles = 0;
  EXPECT_EQ(BurstSequence(SynthesizeCapture(frames, options), 5), "B F0 F1 B F2 F3 B F4 ");
}

// Each burst as its control code groups, every run of data groups as one
// ".": "B" for a BEACON, else for example "JJJJHH.TR".
std::string BurstShapes(const Capture& capture) {
  static const std::vector<uint8_t> nibbleOf = DataGroupToNibble();
  std::string shapes;
  for (const testing::Burst& burst : testing::ReadBursts(capture, 0)) {
    if (!burst.groups.empty() && burst.groups.front() == kGroupN) {
      shapes += "B ";
      continue;
    }
    for (uint8_t g : burst.groups) {
      if (nibbleOf[g] != 0xFF) {
        if (shapes.empty() || shapes.back() != '.') shapes += '.';
        continue;
      }
      const char* letter = g == kGroupJ ? "J" : g == kGroupH ? "H" : g == kGroupT ? "T" : g == kGroupR ? "R"
                         : g == kGroupK ? "K" : g == kGroupS ? "S" : "?";
      shapes += letter;
    }
    shapes += ' ';
  }
  return shapes;
}

struct BurstCase {
  const char* name;
  std::vector<FrameEnding> endings;  // one frame each, all of node 0
  int burstFrames;
  bool endsWithCommit;
  std::string shapes;
};

class SynthBurst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(SynthBurst, SendsANodesFramesInOneTransmitOpportunity) {
  const BurstCase& c = GetParam();
  std::vector<Frame> frames;
  for (FrameEnding ending : c.endings) {
    Frame f;
    f.bytes.assign(30, static_cast<uint8_t>(frames.size()));
    f.ending = ending;
    f.cutAt = 20;
    f.node = 0;
    frames.push_back(f);
  }
  SynthOptions options;
  options.plca.nodeCount = 1;
  options.plca.trailingCycles = 0;
  options.plca.burstFrames = c.burstFrames;
  options.plca.burstEndsWithCommit = c.endsWithCommit;
  EXPECT_EQ(BurstShapes(SynthesizeCapture(frames, options)), c.shapes);
}

const FrameEnding kOk = FrameEnding::EsdOk;
// R R, then COMMIT for the 96-bit-time gap before the next frame's COMMIT and SSD.
const std::string kGap = "RR" + std::string(24, 'J');

INSTANTIATE_TEST_SUITE_P(
    Bursts, SynthBurst,
    ::testing::Values(
        BurstCase{"OneFrameEach", {kOk, kOk}, 1, false, "B JJJJHH.TR B JJJJHH.TR "},
        BurstCase{"ThreeThenOne", {kOk, kOk, kOk, kOk}, 3, false,
                  "B JJJJHH." + kGap + "JJHH." + kGap + "JJHH.TR B JJJJHH.TR "},
        // No further frame comes: the gap's COMMIT, then T R.
        BurstCase{"EndsWithCommit", {kOk, kOk}, 2, true, "B JJJJHH." + kGap + "JJHH." + kGap + "TR "},
        // A frame that does not end well ends its burst with its own ending.
        BurstCase{"ErrorEndsTheBurst", {kOk, FrameEnding::EsdErr, kOk}, 3, false,
                  "B JJJJHH." + kGap + "JJHH.TK B JJJJHH.TR "},
        BurstCase{"JabberCut", {FrameEnding::Jabber}, 1, false, "B JJJJHH.TS "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SynthLine, JitterBeyondTheWindowsLeavesThem) {
  SynthOptions options;
  options.timing.jitterPs = 30'000;
  options.timing.beyondWindows = true;
  const Capture capture = SynthesizeCapture(TestFrames(), options);
  size_t invalid = 0;
  for (const auto& b : testing::ReadBursts(capture, 0)) invalid += b.invalidIntervals;
  EXPECT_GT(invalid, 10u);
}

TEST(SynthLine, GlitchesAndDroppedEdgesBreakIntervals) {
  for (bool glitch : {true, false}) {
    SCOPED_TRACE(glitch ? "glitches" : "dropped edges");
    SynthOptions options;
    (glitch ? options.timing.glitchRate : options.timing.dropEdgeRate) = 0.01;
    const Capture capture = SynthesizeCapture(TestFrames(), options);
    size_t invalid = 0;
    for (const auto& b : testing::ReadBursts(capture, 0)) invalid += b.invalidIntervals;
    EXPECT_GT(invalid, 5u);
  }
}

TEST(SynthLine, ExtraChannelsToggleWithoutMovingTheSignal) {
  SynthOptions plain;
  SynthOptions extra;
  extra.extraChannels = 3;
  extra.signalChannel = 2;
  const std::vector<Frame> frames = TestFrames();
  const Capture a = SynthesizeCapture(frames, plain);
  const Capture b = SynthesizeCapture(frames, extra);
  EXPECT_EQ(b.ChannelNames(), (std::vector<std::string>{"X1", "X2", "T1S", "X3"}));
  EXPECT_EQ(testing::SignalEdges(b, 2), testing::SignalEdges(a, 0));
  for (int c : {0, 1, 3}) {
    const auto toggles = testing::SignalEdges(b, c);
    EXPECT_GT(toggles.size(), 100u) << "channel " << c;
  }
  EXPECT_NE(testing::SignalEdges(b, 0), testing::SignalEdges(b, 1));
  EXPECT_EQ(b.End(), a.End());
}

struct BadOption {
  const char* name;
  void (*apply)(SynthOptions&);
};

class SynthBadOptions : public ::testing::TestWithParam<BadOption> {};

TEST_P(SynthBadOptions, AreUsageErrors) {
  SynthOptions options;
  GetParam().apply(options);
  try {
    SynthesizeCapture(TestFrames(), options);
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Usage) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Synth, SynthBadOptions,
    ::testing::Values(
        BadOption{"Rate19M", [](SynthOptions& o) { o.timing.sampleRate = 19'000'000; }},
        BadOption{"Rate29M", [](SynthOptions& o) { o.timing.sampleRate = 29'000'000; }},
        BadOption{"ShortSilence", [](SynthOptions& o) { o.silencePs = 90'000; }},
        BadOption{"SignalPastChannels", [](SynthOptions& o) { o.signalChannel = 1; }},
        BadOption{"GlitchRate", [](SynthOptions& o) { o.timing.glitchRate = 1.5; }},
        BadOption{"NoNodes", [](SynthOptions& o) { o.plca.nodeCount = 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lxhost::synth
