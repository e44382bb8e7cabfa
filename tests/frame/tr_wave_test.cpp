// The capture reader over lxhost's capture model, through both readers:
// cTrWave (fetch callback without context) and cTrWaveLive (context fetch
// callback), and through hosts that do not advance.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame/tr_wave.h"
#include "host/capture/capture.h"

namespace {

using lxhost::Capture;
using lxhost::SampleVector;

constexpr int64_t kNoChange = -1;

// A run: its start and the channels that are high in it.
struct RunHigh {
  int64_t start;
  std::vector<int> high;
};

Capture MakeCapture(const std::vector<RunHigh>& runs) {
  Capture capture;
  for (int c = 0; c < lx::kMaxChannels; ++c) capture.AddChannel("D" + std::to_string(c));
  for (const RunHigh& r : runs) {
    SampleVector v{};
    for (int c : r.high) lxhost::SetLevel(v, c, true);
    capture.AppendRun(r.start, v);
  }
  return capture;
}

enum class ReaderKind { Plain, Live };
void PrintTo(ReaderKind kind, std::ostream* os) { *os << (kind == ReaderKind::Live ? "cTrWaveLive" : "cTrWave"); }

std::unique_ptr<lx::cTrWave> MakeReader(ReaderKind kind) {
  if (kind == ReaderKind::Live) return std::make_unique<lx::cTrWaveLive>();
  return std::make_unique<lx::cTrWave>();
}

// A settings record whose fetch callbacks read `capture`.
std::unique_ptr<lx::SettingsRecord> RecordFor(const Capture& capture) {
  auto record = std::make_unique<lx::SettingsRecord>();
  *record = lx::SettingsRecord{};
  record->fetch = &Capture::FetchCallback;
  record->contextFetch = &Capture::ContextFetchCallback;
  record->callbackContext = const_cast<Capture*>(&capture);
  Capture::SetCurrent(&capture);
  return record;
}

// What the decode driver does before a run: the range, then one channel.
void Prepare(lx::cTrWave& reader, lx::SettingsRecord* record, int64_t start, int64_t end, int channel) {
  reader.SetRange(record, start, end);
  reader.ClearChannels();
  reader.SelectChannel(channel);
}

struct EdgeCase {
  const char* name;
  std::vector<RunHigh> runs;
  int64_t dataStart, dataEnd, marker0;  // the record's data start, data end, buffer tail
  int64_t start, end;                   // the range asked of SetRange
  int channel;
  int64_t position;                     // what Position() returns
  std::vector<int64_t> edges;           // the true results, in order
  int64_t finalOut;                     // *out of the first false result
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

const EdgeCase kEdgeCases[] = {
    {"SelectedChannelNeverChangesReportsLastRunThenRangeEnd",
     {{0, {}}, {10, {1}}, {20, {}}}, 0, 100, 0, 0, 100, 0, 0, {20}, 100},
    {"OnlyUnselectedChangesBeforeARise",
     {{0, {}}, {10, {1}}, {20, {}}, {30, {0}}, {40, {0, 1}}}, 0, 100, 0, 0, 100, 0, 0, {30, 40}, 100},
    {"FirstSampleHighIsReportedAtTheRangeStart",
     {{0, {0}}, {5, {}}, {9, {0}}}, 0, 50, 0, 0, 50, 0, 0, {0, 5, 9}, 50},
    {"FirstSampleLowReportsTheFirstRise",
     {{0, {}}, {7, {0}}, {12, {}}, {13, {0}}}, 0, 50, 0, 0, 50, 0, 0, {7, 12, 13}, 50},
    {"DataStartAboveRequestedStart",
     {{0, {0}}, {10, {}}, {20, {0}}, {30, {}}}, 15, 100, 0, 0, 100, 0, 15, {20, 30}, 100},
    {"SearchStartsAtRangeStartNotAtZero",
     {{0, {}}, {10, {0}}, {20, {}}, {30, {0}}, {40, {}}}, 0, 100, 0, 25, 100, 0, 25, {30, 40}, 100},
    {"RangeStartInsideAHighRunReportsTheRangeStart",
     {{0, {}}, {20, {0}}, {30, {}}}, 0, 100, 0, 25, 100, 0, 25, {25, 30}, 100},
    {"DataEndZeroUsesMarkerZeroWhenSmaller",
     {{0, {}}, {10, {0}}, {20, {}}, {30, {0}}, {40, {}}}, 0, 0, 25, 0, 100, 0, 0, {10, 20}, 30},
    {"DataEndZeroUsesRequestedEndWhenSmaller",
     {{0, {}}, {10, {0}}, {20, {}}, {30, {0}}, {40, {}}}, 0, 0, 1000, 0, 15, 0, 0, {10}, 20},
    {"DataEndBelowRequestedEnd",
     {{0, {}}, {10, {0}}, {20, {}}, {30, {0}}, {40, {}}}, 0, 22, 1000, 0, 100, 0, 0, {10, 20}, 30},
    {"EmptyRangeReportsNothing",
     {{0, {}}, {10, {0}}}, 0, 100, 0, 50, 50, 0, 50, {}, 50},
    {"Channel127IsBit7OfByte15",
     {{0, {126}}, {10, {127}}, {20, {126, 127}}, {30, {126}}}, 0, 100, 0, 0, 100, 127, 0, {10, 30}, 100},
    {"SingleRunCapture",
     {{0, {}}}, 0, 100, 0, 0, 100, 0, 0, {0}, 100},
    // A scan at -1, the fetch's "no change", finds nothing and asks nothing.
    {"RangeStartAtNoChangeReportsNothing",
     {{0, {}}, {10, {0}}}, -1, 100, 0, -1, 100, 0, -1, {}, -1},
};

// The record of a case: its capture, data start and end, and buffer tail.
std::unique_ptr<lx::SettingsRecord> RecordForCase(const Capture& capture, const EdgeCase& c) {
  auto record = RecordFor(capture);
  record->dataStart = c.dataStart;
  record->dataEnd = c.dataEnd;
  record->markers[0] = c.marker0;
  return record;
}

class ReaderEdgeCases : public ::testing::TestWithParam<std::tuple<EdgeCase, ReaderKind>> {};

TEST_P(ReaderEdgeCases, ReportsTheExpectedEdges) {
  const auto& [c, kind] = GetParam();
  const Capture capture = MakeCapture(c.runs);
  const auto record = RecordForCase(capture, c);

  const auto reader = MakeReader(kind);
  EXPECT_TRUE(reader->SetRange(record.get(), c.start, c.end));
  reader->ClearChannels();
  reader->SelectChannel(c.channel);
  EXPECT_EQ(reader->Position(), c.position);

  uint8_t sample[lx::kSampleVectorSize];
  std::vector<int64_t> edges;
  int64_t out = 0;
  while (edges.size() < 100 && reader->NextEdge(&out, sample)) edges.push_back(out);
  EXPECT_EQ(edges, c.edges);
  EXPECT_EQ(out, c.finalOut);
  // Once false, false until SetRange runs again.
  out = 0;
  EXPECT_FALSE(reader->NextEdge(&out, sample));
  EXPECT_EQ(out, c.finalOut);
}

// The line decoder's loop over a whole range finds the same edges.
TEST_P(ReaderEdgeCases, ForEachEdgeReportsTheSameEdges) {
  const auto& [c, kind] = GetParam();
  const Capture capture = MakeCapture(c.runs);
  const auto record = RecordForCase(capture, c);

  const auto reader = MakeReader(kind);
  Prepare(*reader, record.get(), c.start, c.end, c.channel);
  uint8_t sample[lx::kSampleVectorSize];
  std::vector<int64_t> edges;
  int64_t out = 0;
  const auto collect = [&edges](int64_t edge) {
    edges.push_back(edge);
    return edges.size() < 100;
  };
  const bool finished = kind == ReaderKind::Live
                            ? static_cast<lx::cTrWaveLive&>(*reader).ForEachEdge(&out, sample, collect)
                            : reader->ForEachEdge(&out, sample, collect);
  EXPECT_TRUE(finished);
  EXPECT_EQ(edges, c.edges);
  EXPECT_EQ(out, c.finalOut);
}

INSTANTIATE_TEST_SUITE_P(
    BothReaders, ReaderEdgeCases,
    ::testing::Combine(::testing::ValuesIn(kEdgeCases), ::testing::Values(ReaderKind::Plain, ReaderKind::Live)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == ReaderKind::Live ? "_Live" : "_Plain");
    });

TEST(Reader, NullSampleBufferReturnsFalseWithoutFetching) {
  static int fetches = 0;
  lx::SettingsRecord record{};
  record.fetch = [](int64_t, uint8_t*) -> int64_t {
    ++fetches;
    return kNoChange;
  };
  record.dataEnd = 100;
  lx::cTrWave reader;
  reader.SetRange(&record, 5, 100);
  int64_t out = 0;
  EXPECT_FALSE(reader.NextEdge(&out, nullptr));
  EXPECT_EQ(out, 5);
  EXPECT_EQ(fetches, 0);
  uint8_t sample[lx::kSampleVectorSize];
  EXPECT_TRUE(reader.NextEdge(nullptr, sample));  // a null out is allowed
}

// SetRange starts a new scan but keeps the reference sample that the last
// search left, also in channels the new selection leaves out. Each case
// reads a first range to its end, then a second one from position 15.
struct RangeAfterRange {
  const char* name;
  std::vector<RunHigh> runs;
  int firstChannel;
  std::vector<int64_t> firstEdges;
  int secondChannel;
  std::vector<int64_t> secondEdges;
};
void PrintTo(const RangeAfterRange& c, std::ostream* os) { *os << c.name; }

const RangeAfterRange kRangesAfterRanges[] = {
    // The last report, at 20, ended the data: high stays the reference, as
    // at 10, so 15 (high) is no change.
    {"KeepsTheReferenceOfTheLastCompare", {{0, {}}, {10, {0}}, {20, {}}}, 0, {10, 20}, 0, {20}},
    // The data ended inside a search: the run at 20 became the reference
    // (high) although it was never compared, so 15 (low) is a change.
    {"DataEndingInASearchLeavesTheLastRunAsReference", {{0, {}}, {10, {}}, {20, {0}}}, 0, {20}, 0, {15, 20}},
    // Channel 127 left its high level in the reference: the masked sample of
    // channel 0 (all low) differs from it at once.
    {"ReferenceLeftByAnotherChannelCountsInTheFirstSearch",
     {{0, {}}, {10, {127}}, {20, {127}}, {30, {0, 127}}}, 127, {10, 30}, 0, {15, 30}},
};

class ReaderRangeAfterRange : public ::testing::TestWithParam<RangeAfterRange> {};

TEST_P(ReaderRangeAfterRange, ReportsTheEdgesOfTheSecondRange) {
  const RangeAfterRange& c = GetParam();
  const Capture capture = MakeCapture(c.runs);
  const auto record = RecordFor(capture);
  record->dataEnd = 100;
  lx::cTrWave reader;
  uint8_t sample[lx::kSampleVectorSize];
  int64_t out = 0;
  Prepare(reader, record.get(), 0, 100, c.firstChannel);
  std::vector<int64_t> first;
  while (reader.NextEdge(&out, sample)) first.push_back(out);
  EXPECT_EQ(first, c.firstEdges);

  Prepare(reader, record.get(), 15, 100, c.secondChannel);
  std::vector<int64_t> second;
  reader.ForEachEdge(&out, sample, [&second](int64_t edge) {
    second.push_back(edge);
    return true;
  });
  EXPECT_EQ(second, c.secondEdges);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderRangeAfterRange, ::testing::ValuesIn(kRangesAfterRanges),
                         [](const auto& info) { return std::string(info.param.name); });

// A host whose context fetch answers some positions with a position that is
// not past the one asked, a given number of times, and records every asked
// position.
struct Stall {
  int64_t at;      // the position answered badly
  int64_t answer;  // what is answered there
  int times;       // how many times
};

struct StallingHost {
  const Capture* capture;
  std::vector<Stall> stalls;
  std::vector<int64_t> asked;

  static int64_t Fetch(void* context, int64_t position, uint8_t* sample) {
    auto* self = static_cast<StallingHost*>(context);
    self->asked.push_back(position);
    const int64_t next = self->capture->Fetch(position, sample);
    for (Stall& s : self->stalls) {
      if (s.at == position && s.times > 0) {
        --s.times;
        return s.answer;
      }
    }
    return next;
  }
};

struct StallCase {
  const char* name;
  std::vector<Stall> stalls;
  std::vector<int64_t> asked;  // the positions the reader fetches
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

// Channel 0 rises at 30 and falls at 40; channel 1 changes at 10 and 20.
const StallCase kStallCases[] = {
    {"AnswersTheAskedPositionOnceFollowsItOnce", {{10, 10, 1}}, {0, 10, 10, 20, 30, 40}},
    {"AnswersTheAskedPositionTwiceMovesOnFromPlusOne", {{10, 10, 2}}, {0, 10, 10, 11, 20, 30, 40}},
    {"StallCountStartsAgainAfterTheForcedMove", {{10, 10, 2}, {11, 11, 2}},
     {0, 10, 10, 11, 11, 12, 20, 30, 40}},
    {"AnsweringAnEarlierPositionOnceAsksAgainThere", {{10, 5, 1}}, {0, 10, 10, 20, 30, 40}},
    {"AnsweringEarlierPositionsTwiceMovesPastTheFurthestAsked", {{10, 5, 2}}, {0, 10, 10, 11, 20, 30, 40}},
    {"TheFirstFetchOfACallIsGuardedToo", {{0, 0, 2}}, {0, 0, 1, 10, 20, 30, 40}},
};

class LiveReaderStalls : public ::testing::TestWithParam<StallCase> {};

TEST_P(LiveReaderStalls, MovesOn) {
  const StallCase& c = GetParam();
  const Capture capture = MakeCapture({{0, {}}, {10, {1}}, {20, {}}, {30, {0}}, {40, {}}});
  StallingHost host{&capture, c.stalls, {}};
  lx::SettingsRecord record{};
  record.contextFetch = &StallingHost::Fetch;
  record.callbackContext = &host;
  record.dataEnd = 100;

  lx::cTrWaveLive reader;
  Prepare(reader, &record, 0, 100, 0);
  uint8_t sample[lx::kSampleVectorSize];
  std::vector<int64_t> edges;
  int64_t out = 0;
  while (edges.size() < 10 && reader.NextEdge(&out, sample)) edges.push_back(out);
  EXPECT_EQ(edges, (std::vector<int64_t>{30, 40}));
  EXPECT_EQ(host.asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(Hosts, LiveReaderStalls, ::testing::ValuesIn(kStallCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A host that always answers one before the position asked: the live reader
// still gets through the capture.
TEST(LiveReader, HostAlwaysAnsweringBackwardsCannotHoldTheScan) {
  lx::SettingsRecord record{};
  record.contextFetch = [](void*, int64_t position, uint8_t* sample) -> int64_t {
    std::fill(sample, sample + lx::kSampleVectorSize, uint8_t{0});
    if (position >= 50) sample[0] = 1;
    return position >= 60 ? kNoChange : position - 1;
  };
  record.callbackContext = &record;
  record.dataEnd = 100;
  lx::cTrWaveLive reader;
  Prepare(reader, &record, 10, 100, 0);
  uint8_t sample[lx::kSampleVectorSize];
  int64_t out = 0;
  ASSERT_TRUE(reader.NextEdge(&out, sample));
  EXPECT_EQ(out, 50);
}



// A host that answers every fetch with the position asked and a selected
// channel that never changes: both readers creep through the range and end
// the data at the range end instead of searching for ever.
int64_t& NeverAdvancingFetches() {
  static int64_t fetches = 0;
  return fetches;
}

// Gives up after 100,000 fetches, so that a reader without the guard fails
// the test instead of hanging it.
int64_t AnswerThePositionAsked(int64_t position, uint8_t* sample) {
  std::fill(sample, sample + lx::kSampleVectorSize, uint8_t{0});
  return ++NeverAdvancingFetches() > 100'000 ? kNoChange : position;
}

class NeverAdvancingHost : public ::testing::TestWithParam<ReaderKind> {};

TEST_P(NeverAdvancingHost, EndsTheDataAtTheRangeEnd) {
  NeverAdvancingFetches() = 0;
  lx::SettingsRecord record{};
  record.fetch = &AnswerThePositionAsked;
  record.contextFetch = [](void*, int64_t position, uint8_t* sample) {
    return AnswerThePositionAsked(position, sample);
  };
  record.callbackContext = GetParam() == ReaderKind::Live ? &record : nullptr;
  record.dataEnd = 1000;
  const auto reader = MakeReader(GetParam());
  Prepare(*reader, &record, 10, 1000, 0);
  uint8_t sample[lx::kSampleVectorSize];
  int64_t out = 0;
  ASSERT_TRUE(reader->NextEdge(&out, sample));
  EXPECT_EQ(out, 999);  // the start of the last run fetched
  EXPECT_FALSE(reader->NextEdge(&out, sample));
  EXPECT_EQ(out, 1000);
  EXPECT_LE(NeverAdvancingFetches(), 2 * 1000);
}

INSTANTIATE_TEST_SUITE_P(BothReaders, NeverAdvancingHost,
                         ::testing::Values(ReaderKind::Plain, ReaderKind::Live),
                         [](const auto& info) { return info.param == ReaderKind::Live ? "Live" : "Plain"; });

}  // namespace
