// DME bit recovery: the line decoder's run over the edges of the decoded
// channel. Every bit of the 12.5 MBd Differential Manchester code lasts
// 80 ns and begins with a transition; a 1 has a second one in the middle.
// Only the spacing of the edges is used, never the line level, so the
// decoder works whichever way round the channel is wired:
//
//   interval   20..60 ns  half bit      70..100 ns  full bit     else invalid
//
//   half pending | interval | result
//   -------------+----------+-------------------------------------------------
//   no           | half     | half pending, remember where it began
//   no           | full     | bit 0 from the previous edge
//   no           | invalid  | line error at the previous edge
//   yes          | half     | bit 1 from the half start
//   yes          | full     | bit 0 from the half start
//   yes          | invalid  | line error at the half start; stays pending
//
// Bits are gathered into 5-bit code groups for the symbol decoder, which
// says what becomes of them (GroupOutcome).
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "decoder/code_group_table.h"
#include "decoder/item_codes.h"
#include "decoder/sample_period.h"
#include "frame/tr_wave.h"
#include "frame/vm_xbase_t1s.h"

namespace lx {

namespace {

constexpr int64_t kHalfMinPs = 20'000;
constexpr int64_t kFullMinPs = 70'000;
constexpr int64_t kFullMaxPs = 100'000;
constexpr uint32_t kCompletableBits = 4;
constexpr int64_t kBitPs = 80'000;
constexpr uint32_t kLastFourOfJ = 0x0C;  // 0, 0, 1, 1
constexpr uint32_t kLastFourOfN = 0x04;  // 0, 0, 1, 0
constexpr int32_t kDecodeProgressShare = 500;
constexpr int32_t kProgressMax = 1000;

enum class Interval : uint8_t { Half, Full, Invalid };
constexpr int kIntervals = 3;

// What an interval does in the DME table above, as flags of one byte. Where
// its bit or line error lies follows from the state (see RunEdgeLoop).
namespace step {
constexpr uint32_t kAddsBit = 1;            // a bit is complete
constexpr uint32_t kLineError = 2;
constexpr uint32_t kBitIsOne = 16;          // the bit is a 1: bit 4, where a bit enters the group register
constexpr uint32_t kHalfPendingAfter = 32;  // the bit offset of the half-pending row in the step word
}  // namespace step

// [half pending][interval]: the table above.
constexpr uint8_t kDmeSteps[2][kIntervals] = {
    {step::kHalfPendingAfter,  // no half pending: half
     step::kAddsBit,           //                  full
     step::kLineError},        //                  invalid
    {step::kAddsBit | step::kBitIsOne,            // half pending: half
     step::kAddsBit,                              //               full
     step::kLineError | step::kHalfPendingAfter},  //               invalid: stays pending
};

// The table as one word, a row of four bytes for each state of half
// pending. Each edge's step depends on the one before through half pending;
// a shift of a word in a register keeps that chain to a few cycles, where a
// table in memory or a branch on the data would not.
constexpr int kRowBytes = 4;
constexpr uint64_t PackDmeSteps() {
  uint64_t word = 0;
  for (int pending = 0; pending < 2; ++pending)
    for (int interval = 0; interval < kIntervals; ++interval)
      word |= uint64_t{kDmeSteps[pending][interval]} << (8 * (kRowBytes * pending + interval));
  return word;
}
constexpr uint64_t kDmeStepWord = PackDmeSteps();
static_assert(step::kHalfPendingAfter == 8 * kRowBytes, "the state is the bit offset of its row");

// The step of an interval from the state before it (0, or kHalfPendingAfter
// with a half pending) and its interval's bit offset (8 x interval).
inline uint64_t DmeStep(uint64_t state, uint64_t intervalOffset) {
  return static_cast<uint8_t>(kDmeStepWord >> (state + intervalOffset));
}

Interval ClassifyPs(int64_t ps) {
  if (ps >= kHalfMinPs && ps <= kHalfBitMaxPs) return Interval::Half;
  if (ps >= kFullMinPs && ps <= kFullMaxPs) return Interval::Full;
  return Interval::Invalid;
}

// The window of the interval between two edges (d = picoseconds per sample
// x samples), as the interval's bit offset in the step word. Only a few
// sample counts can be valid (at most 100 ns worth), so they are looked up;
// every other count, and any negative one, is invalid, the entry kept after
// them. Even at one picosecond per sample the table has only 100,002
// entries.
class IntervalTable {
 public:
  explicit IntervalTable(int64_t psPerSample) {
    lastCount_ = psPerSample > 0 ? static_cast<uint64_t>(kFullMaxPs / psPerSample) + 1 : 0;
    offsets_.resize(lastCount_ + 1);
    for (uint64_t n = 0; n <= lastCount_; ++n) {
      const Interval interval =
          n < lastCount_ ? ClassifyPs(psPerSample * static_cast<int64_t>(n)) : Interval::Invalid;
      offsets_[n] = static_cast<uint8_t>(8 * static_cast<int>(interval));
    }
  }

  uint32_t operator()(int64_t edge, int64_t previous) const {
    return offsets_[std::min(static_cast<uint64_t>(edge) - static_cast<uint64_t>(previous), lastCount_)];
  }

 private:
  uint64_t lastCount_ = 0;  // the first count that is always invalid
  std::vector<uint8_t> offsets_;
};

// Stands in for a host that gives no abort flag, so that the edge loop
// reads a flag without testing the pointer first.
constexpr int32_t kNeverAborted = 0;

inline bool AbortRequested(const int32_t* flag) {
  // The host sets the flag from another thread; read it afresh every time.
  return *static_cast<const volatile int32_t*>(flag) != 0;
}

// Progress from 0 to 500 across the decode range: p = (edge - start) * 500
// / (end - start), stored when it is above the current progress and not
// above 1000. The edge at which p next rises is computed ahead, so that an
// ordinary edge costs one compare instead of a division.
class ProgressMeter {
 public:
  ProgressMeter(int64_t start, int64_t end, SettingsRecord* settings)
      : start_(start), span_(static_cast<__int128>(end) - start), settings_(settings) {
    PlanNext();
  }

  void Update(int64_t edge) {
    if (edge >= nextEdge_) Raise(edge);
  }

 private:
  void Raise(int64_t edge) {
    const int32_t p = Share(edge);
    if (p > settings_->progress && p <= kProgressMax) settings_->progress = p;
    if (p > kProgressMax)
      nextEdge_ = std::numeric_limits<int64_t>::max();  // later edges only lie further out
    else
      PlanNext();
  }

  int32_t Share(int64_t edge) const {
    if (span_ == 0) return 0;
    const __int128 p = (static_cast<__int128>(edge) - start_) * kDecodeProgressShare / span_;
    if (p > kProgressMax) return kProgressMax + 1;
    if (p < 0) return -1;
    return static_cast<int32_t>(p);
  }

  // The first edge whose share is above the current progress.
  void PlanNext() {
    const int32_t current = settings_->progress;
    if (current >= kProgressMax || span_ <= 0) {
      nextEdge_ = current < 0 && span_ == 0 ? std::numeric_limits<int64_t>::min()
                                            : std::numeric_limits<int64_t>::max();
      return;
    }
    if (current < 0) {  // a share of 0 already counts: look at every edge
      nextEdge_ = std::numeric_limits<int64_t>::min();
      return;
    }
    // share >= current + 1  <=>  (edge - start) * 500 >= (current + 1) * span
    const __int128 needed = (static_cast<__int128>(current) + 1) * span_;
    const __int128 distance = (needed + kDecodeProgressShare - 1) / kDecodeProgressShare;
    const __int128 edge = start_ + distance;
    nextEdge_ = edge > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                          : static_cast<int64_t>(edge);
  }

  int64_t start_;
  __int128 span_;
  SettingsRecord* settings_;
  int64_t nextEdge_ = std::numeric_limits<int64_t>::min();
};

}  // namespace

bool VmXBase_T1S::DecodeLine(SettingsRecord* settings) {
  settings_ = settings;
  SetupRun(settings);
  if (reader_ && !RunEdgeLoop(settings, *reader_)) return false;
  // A stream that refused items for want of memory lost part of the run:
  // the closing (range end, 0) is left out, so that the items visibly end
  // before the range end instead of passing for a whole decode.
  if (main_.IsTruncated() || symbols_.LostItems()) return true;
  // A frame still open here leaves no items.
  out_.Append(rangeEnd_, item::kGap);
  return true;
}

void VmXBase_T1S::SetupRun(SettingsRecord* settings) {
  out_.BeginRun(rangeEnd_);
  out_.Append(rangeStart_, item::kGap);
  symbols_.Setup();
  frames_.Setup(settings->option1, settings->option3);
  group_.Clear();
  psPerSample_ = PicosecondsPerSample(settings->sampleRate);
  previousEdge_ = reader_ ? reader_->Position() : rangeStart_;
  edge_ = previousEdge_;
}

bool VmXBase_T1S::RunEdgeLoop(SettingsRecord* settings, cTrWave& reader) {
  const int32_t* abortFlag = settings->abortFlag ? settings->abortFlag : &kNeverAborted;
  ProgressMeter progress(rangeStart_, rangeEnd_, settings);
  const IntervalTable intervalOf(psPerSample_);
  // The bit layer's state lives in locals while the loop runs: nothing
  // outside the loop reads it. The bit in progress begins at the half start
  // while a half is pending and at the previous edge otherwise, which is
  // where the table puts both its bits and its line errors.
  int64_t previousEdge = previousEdge_;
  int64_t bitStart = previousEdge;
  uint64_t state = 0;  // no half pending
  // The edge step is forced inline: as a call it would cost more than
  // itself, and the compiler's choice flips with small changes.
  const bool finished = reader.ForEachEdge(&edge_, sample_, [&](int64_t edge) __attribute__((always_inline)) {
    if (AbortRequested(abortFlag)) return false;
    progress.Update(edge);
    const uint64_t dme = DmeStep(state, intervalOf(edge, previousEdge));
    state = dme & step::kHalfPendingAfter;
    if (__builtin_expect(dme & step::kLineError, 0))
      LineError(bitStart);
    else
      group_.AddBitIf(dme & step::kAddsBit, dme & step::kBitIsOne, bitStart);
    if (symbols_.AtHuntStart() && group_.Count() == kCompletableBits) TryCompleteGroup();
    // An aborted group measures the next interval, and the next bit, from
    // the edge before.
    if (group_.IsComplete() && !GroupStep()) {
      bitStart = previousEdge;
      return true;
    }
    previousEdge = edge;
    bitStart = state ? bitStart : edge;
    return true;
  });
  previousEdge_ = previousEdge;
  return finished;
}

// Completes a J or N of which only the last four bits came in (the burst
// lost its first bit). The group begins one bit time before the oldest bit,
// but never at or before the last item already written.
void VmXBase_T1S::TryCompleteGroup() {
  const uint32_t lastFour = group_.Bits();
  uint32_t group = 0;
  if (lastFour == kLastFourOfJ)
    group = code_group::kJ;
  else if (lastFour == kLastFourOfN && !symbols_.InBeaconRun())
    group = code_group::kN;
  else
    return;
  int64_t start = group_.OldestStart() - (psPerSample_ > 0 ? kBitPs / psPerSample_ : 0);
  if (out_.LastPosition() >= start) start = out_.LastPosition() + 1;
  group_.CompleteWithFirstAt(group, start);
}

void VmXBase_T1S::LineError(int64_t position) {
  group_.Clear();
  symbols_.HandleLineError(position);
}

// Out of line: about one edge in eight completes a group, and the group's
// work inlined into the edge loop would crowd the loop's registers.
[[gnu::noinline]] bool VmXBase_T1S::GroupStep() {
  // The group of five bits begins where its oldest bit began. After an
  // abort or a line error the next bit may begin before the gap written at
  // the current edge; the group then begins at that gap.
  const int64_t groupStart = std::max(group_.StartOfComplete(), out_.LastPosition());
  const GroupOutcome outcome = symbols_.HandleGroup(group_.Bits(), groupStart);
  group_.Apply(outcome);
  return outcome != GroupOutcome::Aborted;
}

}  // namespace lx
