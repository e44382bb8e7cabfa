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
#include <array>
#include <limits>
#include <typeinfo>

#include "decoder/item_codes.h"
#include "frame/tr_wave.h"
#include "frame/vm_xbase_t1s.h"

namespace lx {

namespace {

constexpr double kPicosecondsPerSecond = 1e12;
constexpr int64_t kHalfMinPs = 20'000;
constexpr int64_t kHalfMaxPs = 60'000;
constexpr int64_t kFullMinPs = 70'000;
constexpr int64_t kFullMaxPs = 100'000;
constexpr uint32_t kGroupBits = 5;
constexpr uint32_t kCompletableBits = 4;
constexpr int32_t kDecodeProgressShare = 500;
constexpr int32_t kProgressMax = 1000;

enum class Interval : uint8_t { Half, Full, Invalid };

// Picoseconds per sample, truncated. A rate of 0 or less, or one above
// 10^12 samples per second, gives 0: every interval is then invalid and the
// run sees nothing but line errors.
int64_t PicosecondsPerSample(int64_t sampleRate) {
  if (sampleRate <= 0) return 0;
  return static_cast<int64_t>(kPicosecondsPerSecond / static_cast<double>(sampleRate));
}

Interval ClassifyPs(int64_t ps) {
  if (ps >= kHalfMinPs && ps <= kHalfMaxPs) return Interval::Half;
  if (ps >= kFullMinPs && ps <= kFullMaxPs) return Interval::Full;
  return Interval::Invalid;
}

// The window of an interval between two edges, d = picoseconds per sample
// x samples. Only a few sample counts can be valid (at most 100 ns worth),
// so they are looked up; every other count, and any negative one, is
// invalid. Rates so high that the counts do not fit the table (above about
// 10 GS/s) are classified by the product itself.
class IntervalClassifier {
 public:
  explicit IntervalClassifier(int64_t psPerSample) : psPerSample_(psPerSample) {
    validCounts_ = psPerSample > 0 ? static_cast<uint64_t>(kFullMaxPs / psPerSample) + 1 : 0;
    for (uint64_t n = 0; n < validCounts_ && n < kTableSize; ++n)
      table_[n] = ClassifyPs(psPerSample * static_cast<int64_t>(n));
  }

  Interval operator()(int64_t edge, int64_t previous) const {
    const uint64_t samples = static_cast<uint64_t>(edge) - static_cast<uint64_t>(previous);
    if (samples >= validCounts_) return Interval::Invalid;  // also edge < previous
    if (__builtin_expect(samples < kTableSize, 1)) return table_[samples];
    return ClassifyPs(psPerSample_ * static_cast<int64_t>(samples));
  }

 private:
  static constexpr uint64_t kTableSize = 1024;
  int64_t psPerSample_;
  uint64_t validCounts_ = 0;
  std::array<Interval, kTableSize> table_{};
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
  bool finished = true;
  if (reader_) {
    cTrWave& reader = *reader_;
    // The reader's class is known here, so each edge is a direct, inlined
    // search with the fetch callback read once.
    if (typeid(reader) == typeid(cTrWaveLive)) {
      finished = RunEdgeLoop(settings, static_cast<cTrWaveLive&>(reader).BoundNextEdge());
    } else if (typeid(reader) == typeid(cTrWave)) {
      finished = RunEdgeLoop(settings, reader.cTrWave::BoundNextEdge());
    } else {
      finished = RunEdgeLoop(settings, [&reader](int64_t* out, uint8_t* sample) {
        return reader.NextEdge(out, sample);
      });
    }
  }
  if (!finished) return false;
  // A frame still open here leaves no items.
  AppendMain(rangeEnd_, item::kGap);
  return true;
}

void VmXBase_T1S::SetupRun(SettingsRecord* settings) {
  AppendMain(rangeStart_, item::kGap);
  SetupSymbolDecoder();
  psPerSample_ = PicosecondsPerSample(settings->sampleRate);
  previousEdge_ = reader_ ? reader_->Position() : rangeStart_;
  bits_ = 0;
  bitCount_ = 0;
  symbolValue_ = 0;
  groupStart_ = 0;
  bitStarts_.Clear();
  frame_.Clear();
  delimiters_.Reset();
  codeGroups_.Reset();
  SetupFrameLayout(settings->option1);
  frameState_ = FrameState::Idle;
  edge_ = previousEdge_;
}

template <typename NextEdge>
bool VmXBase_T1S::RunEdgeLoop(SettingsRecord* settings, NextEdge nextEdge) {
  const int32_t* abortFlag = settings->abortFlag ? settings->abortFlag : &kNeverAborted;
  ProgressMeter progress(rangeStart_, rangeEnd_, settings);
  const IntervalClassifier classify(psPerSample_);
  bool halfPending = false;
  int64_t halfStart = -1;
  while (nextEdge(&edge_, sample_)) {
    if (AbortRequested(abortFlag)) return false;
    progress.Update(edge_);
    const Interval interval = classify(edge_, previousEdge_);
    if (!halfPending) {
      if (interval == Interval::Half) {
        halfPending = true;
        halfStart = previousEdge_;
      } else if (interval == Interval::Full) {
        AddBit(0, previousEdge_);
      } else {
        LineError(previousEdge_);
      }
    } else if (interval == Interval::Invalid) {
      // The half stays pending: the next half or full interval completes a
      // bit that begins at this older half start.
      LineError(halfStart);
    } else {
      AddBit(interval == Interval::Half ? 1 : 0, halfStart);
      halfPending = false;
    }
    if (ssdProgress_ == 0 && bitCount_ == kCompletableBits) TryCompleteGroup();
    // An aborted group measures the next interval from the edge before.
    if (bitCount_ == kGroupBits && !GroupStep()) continue;
    previousEdge_ = edge_;
  }
  return true;
}

inline void VmXBase_T1S::AddBit(uint32_t bit, int64_t start) {
  if (bitCount_ == 0) groupStart_ = start;
  bitStarts_.PushBack(start);
  if (bitCount_ < kGroupBits) {
    bits_ |= bit << bitCount_;
    ++bitCount_;
  } else {
    // An ignored group: the count only has to stay above 5 until the next
    // line error; the bits beyond the group are never read.
    bitCount_ = kGroupBits + 1;
  }
}

void VmXBase_T1S::LineError(int64_t position) {
  bits_ = 0;
  bitCount_ = 0;
  bitStarts_.Clear();
  HandleLineError(position);
}

bool VmXBase_T1S::GroupStep() {
  groupStart_ = bitStarts_.Oldest();
  switch (HandleGroup(bits_, groupStart_)) {
    case GroupOutcome::Consumed:
      bits_ = 0;
      bitCount_ = 0;
      return true;
    case GroupOutcome::ConsumedWithReset:
      bits_ = 0;
      bitCount_ = 0;
      bitStarts_.Clear();
      return true;
    case GroupOutcome::Slide:
      bitCount_ = kCompletableBits;
      bits_ = (bits_ >> 1) & 0xF;
      return true;
    case GroupOutcome::Aborted:
      bits_ = 0;
      bitCount_ = 0;
      bitStarts_.Clear();
      return false;
    case GroupOutcome::Ignored:
      return true;
  }
  return true;
}

}  // namespace lx
