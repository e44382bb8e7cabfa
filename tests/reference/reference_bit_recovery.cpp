// The reference decoder's bit layer: each interval between two edges is a
// half bit (20..60 ns), a full bit (70..100 ns) or invalid; a DME bit is a
// full interval (0) or two half intervals (1); five bits make a code group.
#include "tests/reference/reference_decoder.h"

#include "decoder/item_codes.h"
#include "frame/host_records.h"

namespace lx::reference {

namespace {

constexpr int64_t kHalfMinPs = 20'000;
constexpr int64_t kHalfMaxPs = 60'000;
constexpr int64_t kFullMinPs = 70'000;
constexpr int64_t kFullMaxPs = 100'000;
constexpr size_t kGroupBits = 5;
constexpr size_t kBitStartsKept = 5;

// 10^12 / rate, truncated; 0 for a rate that gives no positive time base
// (then every interval is invalid).
int64_t PicosecondsPerSample(int64_t rate) {
  if (rate <= 0) return 0;
  return static_cast<int64_t>(1e12 / static_cast<double>(rate));
}

uint32_t BytesPerRow(uint32_t option1Word) {
  switch ((option1Word >> option1::kBytesPerRowShift) & option1::kBytesPerRowMask) {
    case 1: return 16;
    case 2: return 32;
    default: return 8;
  }
}

}  // namespace

std::vector<Item> DecodeLine(const LineSettings& settings, const std::vector<int64_t>& edges) {
  ReferenceDecoder decoder(settings);
  return decoder.Run(edges);
}

ReferenceDecoder::ReferenceDecoder(const LineSettings& settings) : settings_(settings) {
  psPerSample_ = PicosecondsPerSample(settings.sampleRate);
  showMacData_ = (settings.option1 & option1::kShowMacData) != 0;
  bytesPerRow_ = BytesPerRow(settings.option1);
  dataLimit_ = (settings.option1 & option1::kDataFilter) ? (settings.option1 & option1::kDataLimitMask) : 4096;
  previousEdge_ = settings.readerStart;
  edge_ = settings.readerStart;
}

// The run: a gap at the range start, one step per edge, a gap at the range
// end. A frame still open at the end leaves nothing.
std::vector<Item> ReferenceDecoder::Run(const std::vector<int64_t>& edges) {
  AppendMain(settings_.rangeStart, item::kGap);
  for (int64_t edge : edges) OnEdge(edge);
  AppendMain(settings_.rangeEnd, item::kGap);
  return main_;
}

void ReferenceDecoder::OnEdge(int64_t edge) {
  edge_ = edge;
  DmeStep(Classify(edge - previousEdge_));
  if (ssdProgress_ == 0 && bits_.size() == kGroupBits - 1) TryCompleteGroup();
  bool aborted = false;
  if (bits_.size() == kGroupBits) aborted = GroupStep();
  // After an abort the next interval is measured from the edge before this.
  if (!aborted) previousEdge_ = edge;
}

ReferenceDecoder::Interval ReferenceDecoder::Classify(int64_t samples) const {
  // Exact: a long quiet line must not wrap round into a window.
  const __int128 ps = static_cast<__int128>(psPerSample_) * samples;
  if (ps >= kHalfMinPs && ps <= kHalfMaxPs) return Interval::Half;
  if (ps >= kFullMinPs && ps <= kFullMaxPs) return Interval::Full;
  return Interval::Invalid;
}

// The DME table, with half pending as the state.
void ReferenceDecoder::DmeStep(Interval interval) {
  if (!halfPending_) {
    if (interval == Interval::Half) {
      halfPending_ = true;
      halfStart_ = previousEdge_;
    } else if (interval == Interval::Full) {
      AddBit(0, previousEdge_);
    } else {
      LineError(previousEdge_);
    }
    return;
  }
  if (interval == Interval::Half) {
    halfPending_ = false;
    AddBit(1, halfStart_);
  } else if (interval == Interval::Full) {
    halfPending_ = false;
    AddBit(0, halfStart_);
  } else {
    // Still pending: the next half or full interval completes a bit that
    // begins at this half start.
    LineError(halfStart_);
  }
}

void ReferenceDecoder::AddBit(int bit, int64_t start) {
  if (bitStarts_.size() == kBitStartsKept) bitStarts_.pop_front();
  bitStarts_.push_back(start);
  bits_.push_back(bit);
}

void ReferenceDecoder::LineError(int64_t position) {
  bits_.clear();
  bitStarts_.clear();
  HandleLineError(position);
}

// A group never begins before the last item written: after an abort or a
// line error its first bit may begin before the gap at the current edge.
bool ReferenceDecoder::GroupStep() {
  const int64_t oldest = bitStarts_.empty() ? 0 : bitStarts_.front();
  const int64_t start = oldest < main_.back().position ? main_.back().position : oldest;
  switch (HandleGroup(BitsValue(), start)) {
    case Outcome::Consumed:
      bits_.clear();
      return false;
    case Outcome::ConsumedWithReset:
      bits_.clear();
      bitStarts_.clear();
      return false;
    case Outcome::Slide:
      bits_.erase(bits_.begin());
      return false;
    case Outcome::Aborted:
      bits_.clear();
      bitStarts_.clear();
      return true;
    case Outcome::Ignored:
      // The bits stay; more bits make the count pass 5, so no group
      // completes until a line error clears them.
      return false;
  }
  return false;
}

// The first five bits as a code group value, the first received in bit 0.
uint32_t ReferenceDecoder::BitsValue() const {
  uint32_t value = 0;
  for (size_t i = 0; i < bits_.size() && i < kGroupBits; ++i) value |= static_cast<uint32_t>(bits_[i]) << i;
  return value;
}

void ReferenceDecoder::SetBits(uint32_t value, int count) {
  bits_.clear();
  for (int i = 0; i < count; ++i) bits_.push_back(static_cast<int>((value >> i) & 1u));
}

}  // namespace lx::reference
