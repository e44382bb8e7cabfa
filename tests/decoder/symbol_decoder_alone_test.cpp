// The symbol decoder on its own: code groups in, and out what becomes of
// each group's bits (the bit recovery acts on it) and the items of a frame
// that ended well, with a frame assembler behind it and no capture or bit
// recovery in front.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/decoder/address_space.h"
#include "decoder/code_group_table.h"
#include "decoder/frame_assembler.h"
#include "decoder/item_codes.h"
#include "decoder/symbol_decoder.h"

namespace {

namespace cg = lx::code_group;
using lx::GroupOutcome;
using std::vector;

constexpr uint32_t kNibble0 = 0x1E;  // data nibble 0
constexpr uint32_t kOutsideTheCode = 0x00;

class NoPackets : public lx::PacketSink {
 public:
  bool PacketsWanted() const override { return false; }
  void WritePacket(const uint8_t*, size_t, int64_t) override { ADD_FAILURE() << "no packet was asked for"; }
};

// A symbol decoder with its frame assembler and item stream, set up for a
// run as the decoder object does.
struct Stages {
  Stages() {
    frames.Setup(0, 0);
    symbols.Setup();
  }
  lx::ItemStream main;
  const int64_t edge = 0;
  lx::LineOutput out{main, edge};
  NoPackets packets;
  lx::FrameAssembler frames{out, packets};
  lx::SymbolDecoder symbols{out, frames};
};

struct GroupsCase {
  const char* name;
  vector<uint32_t> groups;
  vector<GroupOutcome> outcomes;
  int64_t mainItems;  // after the last group; -1: not looked at
};

class SymbolDecoderAlone : public testing::TestWithParam<GroupsCase> {};

TEST_P(SymbolDecoderAlone, TellsTheBitRecoveryWhatBecomesOfEachGroup) {
  const GroupsCase& c = GetParam();
  Stages stages;
  lx::SymbolDecoder& symbols = stages.symbols;
  lx::ItemStream& main = stages.main;

  vector<GroupOutcome> outcomes;
  int64_t position = 100;
  for (uint32_t group : c.groups) {
    outcomes.push_back(symbols.HandleGroup(group, position));
    position += 50;
  }
  EXPECT_EQ(outcomes, c.outcomes);
  if (c.mainItems >= 0) {
    EXPECT_EQ(main.Count(), c.mainItems);
  }
}

constexpr GroupOutcome C = GroupOutcome::Consumed;

INSTANTIATE_TEST_SUITE_P(
    Sequences, SymbolDecoderAlone,
    testing::Values(
        GroupsCase{"SsdLocksAndWritesNothingYet", {cg::kJ, cg::kJ, cg::kH, cg::kH}, {C, C, C, C}, 0},
        GroupsCase{"GroupThatIsNoSsdSlidesOneBit", {cg::kJ, kNibble0}, {C, GroupOutcome::Slide}, 0},
        GroupsCase{"HBeforeTwoJSlides", {cg::kH}, {GroupOutcome::Slide}, 0},
        GroupsCase{"BeaconsAreConsumedAndWritten", {cg::kN, cg::kN}, {C, C}, 2},
        GroupsCase{"IdleInsideAFrameIsIgnored", {cg::kJ, cg::kJ, cg::kH, cg::kH, cg::kI}, {C, C, C, C, GroupOutcome::Ignored},
                   0},
        GroupsCase{"GroupOutsideTheCodeEmptiesTheBitStarts",
                   {cg::kJ, cg::kJ, cg::kH, cg::kH, kNibble0, kOutsideTheCode},
                   {C, C, C, C, C, GroupOutcome::ConsumedWithReset},
                   -1},
        GroupsCase{"EsdBeforeAnyDataAborts", {cg::kJ, cg::kJ, cg::kH, cg::kH, cg::kT},
                   {C, C, C, C, GroupOutcome::Aborted}, -1},
        GroupsCase{"NibbleAfterTheEsdAborts", {cg::kJ, cg::kJ, cg::kH, cg::kH, kNibble0, cg::kT, kNibble0},
                   {C, C, C, C, C, C, GroupOutcome::Aborted}, -1},
        // J J H H copied, the byte, T and R copied, the gap.
        GroupsCase{"FrameEndingWithTRIsWritten", {cg::kJ, cg::kJ, cg::kH, cg::kH, kNibble0, kNibble0, cg::kT, cg::kR},
                   {C, C, C, C, C, C, C, C}, 8}),
    [](const testing::TestParamInfo<GroupsCase>& info) { return std::string(info.param.name); });

// A working stream that refused an item for want of memory (the address
// space capped while the SSD is appended): the symbol decoder still tells
// after the frame ended, so that the run does not pass for whole, and
// forgets it at the next Setup. Run in a child process, whose limit goes
// with it.
TEST(SymbolDecoderLostItems, AreToldAfterTheFrameEndedUntilSetup) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
#endif
  enum : int { kNoneBefore = 1, kLostAfterReset = 2, kForgottenBySetup = 4 };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Stages stages;
    lx::SymbolDecoder& symbols = stages.symbols;
    int result = symbols.LostItems() ? 0 : kNoneBefore;
    struct rlimit saved {};
    getrlimit(RLIMIT_AS, &saved);
    struct rlimit tight = saved;
    tight.rlim_cur = lxtest::AddressSpaceInUse() + (1u << 20);
    setrlimit(RLIMIT_AS, &tight);
    int64_t position = 100;
    for (uint32_t group : {cg::kJ, cg::kJ, cg::kH, cg::kH}) symbols.HandleGroup(group, position += 50);
    setrlimit(RLIMIT_AS, &saved);
    // A T before any data aborts the frame and resets the working streams.
    const bool aborted = symbols.HandleGroup(cg::kT, position += 50) == GroupOutcome::Aborted;
    if (aborted && symbols.LostItems()) result |= kLostAfterReset;
    symbols.Setup();
    if (!symbols.LostItems()) result |= kForgottenBySetup;
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kNoneBefore | kLostAfterReset | kForgottenBySetup);
}

}  // namespace
