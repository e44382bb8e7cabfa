// Hosts whose fetch callback repeats the position asked or answers an
// earlier one, a selected channel that never changes, and one that toggles
// at every sample: every decode ends, and what it reports is what a
// well-behaved host gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/fault_session.h"
#include "tests/faults/generated_lines.h"

namespace {

using lxfault::BeaconLine;
using lxfault::FaultSession;
using lxfault::Item;
using lxfault::ScriptedHost;

constexpr int64_t kGroups = 3000;

// The items a well-behaved host gets for the BEACON line.
std::vector<Item> BeaconItems(const BeaconLine& line) {
  std::vector<Item> items{{0, lx::item::kGap}};
  for (int64_t k = 0; k < line.Groups(); ++k)
    items.push_back({line.GroupStart(k), k == 0 ? lx::item::kBeaconFirst : lx::item::kBeaconNext});
  items.push_back({line.End(), lx::item::kGap});
  return items;
}

struct Misbehaviour {
  const char* name;
  // The answer given instead of `next` to the `fetches`-th fetch at `position`.
  int64_t (*answer)(int64_t position, int64_t next, uint64_t fetches);
};

const Misbehaviour kMisbehaviours[] = {
    {"RepeatsThePositionEveryThirdFetch",
     [](int64_t position, int64_t next, uint64_t n) { return n % 3 == 0 ? position : next; }},
    {"RepeatsThePositionTwiceInARow",
     [](int64_t position, int64_t next, uint64_t n) { return n % 7 < 2 ? position : next; }},
    {"JumpsBackASampleEveryFifthFetch",
     [](int64_t position, int64_t next, uint64_t n) { return n % 5 == 0 ? position - 1 : next; }},
    {"JumpsBackToTheStartEveryEleventhFetch",
     [](int64_t, int64_t next, uint64_t n) { return n % 11 == 0 ? int64_t{0} : next; }},
    {"AlwaysSendsPositionsOfGroupStartsBack",
     // Stateless: the same position always gets the same wrong answer. (At
     // the end of the data it tells the truth: a host that answers there
     // with a change that is not past the position makes the reader step
     // one sample on and report that run's start, as at any end of data.)
     [](int64_t position, int64_t next, uint64_t) {
       const bool groupStart = position >= 1000 && (position - 1000) % BeaconLine::kGroupSamples == 0;
       return groupStart && next != lxfault::kNoChange ? position - 24 : next;
     }},
};

struct FetchCase {
  Misbehaviour misbehaviour;
  bool context;
};

class MisbehavingHost : public ::testing::TestWithParam<FetchCase> {};

TEST_P(MisbehavingHost, GetsTheItemsOfAWellBehavedOne) {
  const FetchCase& c = GetParam();
  FaultSession session;
  const BeaconLine line(kGroups);
  ScriptedHost host([&](int64_t p, uint8_t* s) { return line.Fetch(p, s); }, 20 * line.End());
  host.rewrite = c.misbehaviour.answer;
  session.Use(host, line.End(), BeaconLine::kRate, c.context);
  const std::vector<Item> expected = BeaconItems(line);

  std::vector<Item> items;
  EXPECT_EQ(session.Analysis(&items), static_cast<int>(expected.size()));
  EXPECT_FALSE(host.GaveUp());
  EXPECT_EQ(items, expected);

  EXPECT_EQ(session.DecodeProc(&items), 1);
  EXPECT_FALSE(host.GaveUp());
  EXPECT_EQ(items, expected);
}

std::vector<FetchCase> AllFetchCases() {
  std::vector<FetchCase> cases;
  for (const Misbehaviour& m : kMisbehaviours) {
    cases.push_back({m, true});
    cases.push_back({m, false});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Hosts, MisbehavingHost, ::testing::ValuesIn(AllFetchCases()),
                         [](const auto& info) {
                           return std::string(info.param.misbehaviour.name) +
                                  (info.param.context ? "_Context" : "_Plain");
                         });

// A host that never advances at all: the reader creeps to the range end and
// the decode ends with nothing but its two gaps.
TEST(NeverAdvancingHost, DecodeEndsWithTheTwoGaps) {
  FaultSession session;
  constexpr int64_t kEnd = 20'000;
  ScriptedHost host([](int64_t, uint8_t* s) {
    lxfault::SetSample(s, false);
    return int64_t{0};
  }, 100 * kEnd);
  host.rewrite = [](int64_t position, int64_t, uint64_t) { return position; };
  for (const bool context : {true, false}) {
    SCOPED_TRACE(context ? "context" : "plain");
    session.Use(host, kEnd, 100'000'000, context);
    std::vector<Item> items;
    EXPECT_EQ(session.DecodeProc(&items), 1);
    EXPECT_FALSE(host.GaveUp());
    EXPECT_EQ(items, (std::vector<Item>{{0, 0}, {kEnd, 0}}));
  }
}

// Captures in which the decoded channel gives nothing to decode: it never
// changes (high or low) while another channel toggles, or it toggles at
// every sample, at rates where that is shorter than, inside and longer than
// a half bit. Each decode holds exactly the range's two gaps.
struct QuietCase {
  const char* name;
  int64_t rate;
  lxfault::FetchFunction line;
};

class NothingToDecode : public ::testing::TestWithParam<QuietCase> {};

TEST_P(NothingToDecode, LeavesOnlyTheTwoGaps) {
  const QuietCase& c = GetParam();
  constexpr int64_t kEnd = 1'000'000;
  FaultSession session;
  ScriptedHost host(c.line, 4 * kEnd);
  const std::vector<Item> expected{{0, 0}, {kEnd, 0}};
  for (const bool context : {true, false}) {
    SCOPED_TRACE(context ? "context" : "plain");
    session.Use(host, kEnd, c.rate, context);
    std::vector<Item> items;
    EXPECT_EQ(session.Analysis(&items), 2);
    EXPECT_EQ(items, expected);
    EXPECT_EQ(session.DecodeProc(&items), 1);
    EXPECT_EQ(items, expected);
    EXPECT_FALSE(host.GaveUp());
  }
}

lxfault::FetchFunction Constant(bool level) {
  return [level](int64_t p, uint8_t* s) { return lxfault::ConstantLine(level, 37, 1'000'000).Fetch(p, s); };
}
lxfault::FetchFunction Toggling() {
  return [](int64_t p, uint8_t* s) { return lxfault::ToggleLine(1'000'000).Fetch(p, s); };
}

INSTANTIATE_TEST_SUITE_P(
    Captures, NothingToDecode,
    ::testing::Values(QuietCase{"NeverChangesLow", 100'000'000, Constant(false)},
                      QuietCase{"NeverChangesHigh", 100'000'000, Constant(true)},
                      QuietCase{"TogglesEverySampleAt100MSps", 100'000'000, Toggling()},
                      QuietCase{"TogglesEverySampleAt25MSps", 25'000'000, Toggling()},
                      QuietCase{"TogglesEverySampleAt16MSps", 16'000'000, Toggling()},
                      QuietCase{"TogglesEverySampleAt12_5MSps", 12'500'000, Toggling()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
