// The reference decoder's symbol layer: what a code group means, the SSD
// hunt, the descrambler, and how a frame ends.
//
// How a frame that does not end with ESD and R shows (ESD and K, ESD and
// S, R right after data, a group outside the code, a T or R in the wrong
// place, a BEACON inside it) lives in one function each below, and so do
// the frames of a PLCA burst (R R, the COMMIT after it, and T R ending the
// burst), so that each can follow a change of its own. Every symbol that
// ends a frame is written as a row of its own.
#include <cstdint>

#include "decoder/item_codes.h"
#include "tests/reference/reference_decoder.h"

namespace lx::reference {

namespace {

// The meaning of a 5-bit code group (first received bit in bit 0).
enum class Meaning { Data, H, I, J, K, N, R, T, Invalid };

struct CodeGroupMeaning {
  Meaning meaning;
  uint32_t nibble;  // for Data
};

// The 4B/5B code: values 0x00 to 0x1F.
constexpr CodeGroupMeaning kCode[32] = {
    {Meaning::Invalid, 0}, {Meaning::Invalid, 0}, {Meaning::Invalid, 0}, {Meaning::Invalid, 0},  // 00-03
    {Meaning::H, 0},       {Meaning::Invalid, 0}, {Meaning::Invalid, 0}, {Meaning::R, 0},        // 04-07
    {Meaning::N, 0},       {Meaning::Data, 0x1},  {Meaning::Data, 0x4},  {Meaning::Data, 0x5},   // 08-0B
    {Meaning::Invalid, 0}, {Meaning::T, 0},       {Meaning::Data, 0x6},  {Meaning::Data, 0x7},   // 0C-0F
    {Meaning::Invalid, 0}, {Meaning::K, 0},       {Meaning::Data, 0x8},  {Meaning::Data, 0x9},   // 10-13
    {Meaning::Data, 0x2},  {Meaning::Data, 0x3},  {Meaning::Data, 0xA},  {Meaning::Data, 0xB},   // 14-17
    {Meaning::J, 0},       {Meaning::Invalid, 0}, {Meaning::Data, 0xC},  {Meaning::Data, 0xD},   // 18-1B
    {Meaning::Data, 0xE},  {Meaning::Data, 0xF},  {Meaning::Data, 0x0},  {Meaning::I, 0},        // 1C-1F
};

constexpr uint32_t kGroupN = 0x08;
constexpr uint32_t kGroupJ = 0x18;
constexpr uint32_t kGroupS = 0x19;  // outside the code; after T it is ESDJAB
constexpr uint32_t kLastFourOfJ = 0x0C;  // 0, 0, 1, 1
constexpr uint32_t kLastFourOfN = 0x04;  // 0, 0, 1, 0
constexpr int64_t kBitPs = 80'000;
constexpr int kSsdGroups = 4;
constexpr size_t kBitStartsKept = 5;
constexpr int64_t kCodeGroupsPerRow = 8;

uint32_t SsdSymbolCode(Meaning meaning) { return meaning == Meaning::H ? item::kSsdH : item::kCommit; }

// The kinds at which a flushed frame's leading symbols end.
bool EndsLeadingSymbols(uint32_t code) {
  const uint32_t kind = code >> 28;
  return (kind >= 4 && kind <= 8) || kind == 0xF;
}

// Flushed code group j of n, in rows of eight: each row begins at its
// first group and ends at its eighth or at the frame's last group.
uint32_t CodeGroupFlags(int64_t j, int64_t n) {
  uint32_t flags = 0;
  if (j % kCodeGroupsPerRow == 0) flags |= item::kRowStart | item::kFieldFirst;
  if (j % kCodeGroupsPerRow == kCodeGroupsPerRow - 1 || j == n - 1) flags |= item::kRowEnd | item::kFieldLast;
  return flags;
}

}  // namespace

// A J or N of which only the last four bits came in: the lost first bit was
// a 0. The group begins one bit time before the oldest bit start, but after
// the last item written.
void ReferenceDecoder::TryCompleteGroup() {
  const uint32_t lastFour = BitsValue();
  if (lastFour == kLastFourOfJ)
    SetBits(kGroupJ, 5);
  else if (lastFour == kLastFourOfN && beaconCount_ == 0)
    SetBits(kGroupN, 5);
  else
    return;
  int64_t start = (bitStarts_.empty() ? 0 : bitStarts_.front()) - kBitPs / psPerSample_;
  if (main_.back().position >= start) start = main_.back().position + 1;
  // The list keeps five: a start put in front pushes out the newest, as
  // one added at the back pushes out the oldest.
  bitStarts_.push_front(start);
  if (bitStarts_.size() > kBitStartsKept) bitStarts_.pop_back();
}

// N in any state; then the hunt for the SSD; then the rules inside a frame.
ReferenceDecoder::Outcome ReferenceDecoder::HandleGroup(uint32_t value, int64_t start) {
  if (kCode[value].meaning == Meaning::N) return OnBeacon(start);
  if (!locked_) return OnHuntingGroup(value, start);
  return OnLockedGroup(value, start);
}

// Whatever of a frame waits (its data, or only its symbols: an SSD, a
// COMMIT, a T) is written first, without a gap, so that the BEACON follows
// it; a frame then stays locked in the Beacon state.
ReferenceDecoder::Outcome ReferenceDecoder::OnBeacon(int64_t start) {
  if (!codeGroups_.empty() || !delimiters_.empty()) {
    FlushFrame(false);
    ResetWorkingStreams();
    tSeen_ = false;
    ClearNibblePairing();
  }
  AppendMain(start, beaconCount_ == 0 ? item::kBeaconFirst : item::kBeaconNext);
  frameState_ = FrameState::Beacon;
  beaconCount_ += 1;
  return Outcome::Consumed;
}

// An SSD is J, J, then two groups that are each H or J. Anything else
// starts the hunt again one bit later; but a T in the COMMIT after a burst
// frame ends the burst.
ReferenceDecoder::Outcome ReferenceDecoder::OnHuntingGroup(uint32_t value, int64_t start) {
  beaconCount_ = 0;
  const Meaning meaning = kCode[value].meaning;
  if (inCommit_ && meaning == Meaning::T) return OnBurstEnd(start);
  if (meaning != Meaning::J) inCommit_ = false;
  bool fits = false;
  if (ssdProgress_ == 0 || ssdProgress_ == 1) fits = meaning == Meaning::J;
  if (ssdProgress_ == 2 || ssdProgress_ == 3) fits = meaning == Meaning::H || meaning == Meaning::J;
  if (!fits) {
    ssdProgress_ = 0;
    ResetWorkingStreams();
    return Outcome::Slide;
  }
  delimiters_.push_back({start, SsdSymbolCode(meaning)});
  ssdProgress_ += 1;
  if (ssdProgress_ == kSsdGroups) {
    locked_ = true;
    ResetDescrambler();
    frameState_ = FrameState::AfterSsd;
  }
  return Outcome::Consumed;
}

// Inside a frame: the first rule that applies.
ReferenceDecoder::Outcome ReferenceDecoder::OnLockedGroup(uint32_t value, int64_t start) {
  const CodeGroupMeaning code = kCode[value];
  if (code.meaning == Meaning::H || code.meaning == Meaning::J) return OnSyncGroupInFrame(value, start);
  if (code.meaning == Meaning::Data) return OnDataGroup(value, code.nibble, start);
  if (code.meaning == Meaning::T) return OnEsd(value, start);
  if (tSeen_ && code.meaning == Meaning::R) return OnEsdThenR(start);
  if (tSeen_ && code.meaning == Meaning::K) return OnEsdThenK(start);
  if (tSeen_ && value == kGroupS) return OnEsdThenS(start);
  if (code.meaning == Meaning::R) return OnRAfterData(value, start);
  if (code.meaning == Meaning::Invalid) return OnNotInTable(value, start);
  // I anywhere, K without T: the group is left as it is.
  return Outcome::Ignored;
}

// H or J: right after the SSD it belongs to the SSD (an H makes it an SSD,
// no longer COMMIT); later it ends the frame, which is flushed, followed by
// an SSD row and a gap.
ReferenceDecoder::Outcome ReferenceDecoder::OnSyncGroupInFrame(uint32_t value, int64_t start) {
  if (frameState_ == FrameState::AfterSsd) {
    if (kCode[value].meaning == Meaning::H) inCommit_ = false;
    delimiters_.push_back({start, SsdSymbolCode(kCode[value].meaning)});
    return Outcome::Consumed;
  }
  LeaveFrame();
  if (!codeGroups_.empty()) FlushFrame(false);
  AppendCopy({start, item::kSsdH});
  AppendMain(CurrentEdgeGap(), item::kGap);
  ResetWorkingStreams();
  return Outcome::ConsumedWithReset;
}

ReferenceDecoder::Outcome ReferenceDecoder::OnDataGroup(uint32_t value, uint32_t nibble, int64_t start) {
  if (frameState_ != FrameState::AfterSsd && frameState_ != FrameState::InData) return OnMisplacedData(value, start);
  frameState_ = FrameState::InData;
  inCommit_ = false;
  const uint32_t clear = Descramble(nibble, 4);
  codeGroups_.push_back({start, (value << 8) | (clear << 4) | nibble});
  AddDataNibble(clear, start);
  return Outcome::Consumed;
}

// Data where none may be (after an ESD, an R or an N): the frame so far is
// flushed with the group as a marker and a gap, also when nothing but the
// marker is left to show.
ReferenceDecoder::Outcome ReferenceDecoder::OnMisplacedData(uint32_t value, int64_t start) {
  LeaveFrame();
  delimiters_.push_back({start, item::kMisplacedGroup | (value << 8)});
  FlushFrame(true);
  ResetWorkingStreams();
  return Outcome::Aborted;
}

// T: after data the ESD; in the COMMIT after a burst frame (locked by four
// J, no data yet, perhaps a BEACON since) the end of the burst.
ReferenceDecoder::Outcome ReferenceDecoder::OnEsd(uint32_t value, int64_t start) {
  if (inCommit_ && (frameState_ == FrameState::AfterSsd || frameState_ == FrameState::Beacon))
    return OnBurstEnd(start);
  if (frameState_ != FrameState::InData) return OnUnexpectedDelimiter(value, start);
  frameState_ = FrameState::AfterEsd;
  tSeen_ = true;
  delimiters_.push_back({start, item::kEsdHb});
  return Outcome::Consumed;
}

// ESD and R: the frame is complete. Without data the T ended a burst.
ReferenceDecoder::Outcome ReferenceDecoder::OnEsdThenR(int64_t start) {
  if (codeGroups_.empty()) return OnBurstEndThenR(start);
  tSeen_ = false;
  delimiters_.push_back({start, item::kEsdOk});
  CompleteFrame();
  ResetWorkingStreams();
  EndFrame();
  return Outcome::Consumed;
}

// ESD and K (ESDERR): the bytes so far as a plain list, then the T and the
// ESDERR, then a gap. The frame is not checked.
ReferenceDecoder::Outcome ReferenceDecoder::OnEsdThenK(int64_t start) {
  tSeen_ = false;
  delimiters_.push_back({start, item::kEsdErr});
  EmitByteList();
  ResetWorkingStreams();
  EndFrame();
  return Outcome::Consumed;
}

// ESD and S (ESDJAB): the sender's jabber timer cut the frame off. It is
// broken off: its code groups, the T and the ESDJAB, then a gap.
ReferenceDecoder::Outcome ReferenceDecoder::OnEsdThenS(int64_t start) {
  delimiters_.push_back({start, item::kEsdJab});
  FlushFrame(true);
  ResetWorkingStreams();
  LeaveFrame();
  return Outcome::Consumed;
}

// R right after data (ESDBRS): a second R completes a frame of a PLCA
// burst; otherwise the frame stays open until a line error, an abort or a
// NIT flushes it as cut short.
ReferenceDecoder::Outcome ReferenceDecoder::OnRAfterData(uint32_t value, int64_t start) {
  if (frameState_ == FrameState::AfterBrs) return OnRThenR(start);
  if (frameState_ != FrameState::InData) return OnUnexpectedDelimiter(value, start);
  frameState_ = FrameState::AfterBrs;
  delimiters_.push_back({start, item::kEsdBrs});
  return Outcome::Consumed;
}

// R R (ESDBRS, ESDOK): the frame completes as after T R, and COMMIT may
// follow until the burst's next frame.
ReferenceDecoder::Outcome ReferenceDecoder::OnRThenR(int64_t start) {
  delimiters_.push_back({start, item::kEsdOk});
  CompleteFrame();
  ResetWorkingStreams();
  EndFrame();
  inCommit_ = true;
  return Outcome::Consumed;
}

// T in the COMMIT: the burst had no further frame. The decoder waits
// locked after the ESD, the J so far and the T in the delimiter stream.
ReferenceDecoder::Outcome ReferenceDecoder::OnBurstEnd(int64_t start) {
  inCommit_ = false;
  locked_ = true;
  ssdProgress_ = kSsdGroups;
  frameState_ = FrameState::AfterEsd;
  tSeen_ = true;
  delimiters_.push_back({start, item::kEsdHb});
  return Outcome::Consumed;
}

// T R ending a burst: its symbols only, and a gap; no frame.
ReferenceDecoder::Outcome ReferenceDecoder::OnBurstEndThenR(int64_t start) {
  tSeen_ = false;
  delimiters_.push_back({start, item::kEsdOk});
  EmitSymbolsOnly();
  ResetWorkingStreams();
  EndFrame();
  return Outcome::Consumed;
}

// A group outside the code (NIT): the frame so far, the NIT item and a gap.
ReferenceDecoder::Outcome ReferenceDecoder::OnNotInTable(uint32_t value, int64_t start) {
  frameState_ = FrameState::Idle;
  if (!codeGroups_.empty()) FlushFrame(false);
  AppendMain(start, item::kNit | (value << 8));
  AppendMain(CurrentEdgeGap(), item::kGap);
  ResetWorkingStreams();
  ssdProgress_ = 0;
  locked_ = false;
  tSeen_ = false;
  inCommit_ = false;
  ClearFrameRecord();
  ClearNibblePairing();
  return Outcome::ConsumedWithReset;
}

// A T or R in the wrong place: the frame so far, the delimiter as its last
// code group; but after a T or an R that ended the data, a row of its own
// after that symbol.
ReferenceDecoder::Outcome ReferenceDecoder::OnUnexpectedDelimiter(uint32_t value, int64_t start) {
  const bool afterEndSymbol = frameState_ == FrameState::AfterEsd || frameState_ == FrameState::AfterBrs;
  LeaveFrame();
  const uint32_t marker = item::kMisplacedDelimiter | (value << 8);
  if (afterEndSymbol)
    delimiters_.push_back({start, marker | item::kCodeGroup | item::kRowEnd | item::kFieldLast});
  else
    codeGroups_.push_back({start, marker});
  FlushFrame(true);
  ResetWorkingStreams();
  return Outcome::Aborted;
}

void ReferenceDecoder::HandleLineError(int64_t position) {
  locked_ = false;
  ssdProgress_ = 0;
  tSeen_ = false;
  inCommit_ = false;
  ClearNibblePairing();
  if (frameState_ == FrameState::Beacon) {
    AppendMain(position, item::kGap);
    beaconCount_ = 0;
  }
  frameState_ = FrameState::Idle;
  ClearFrameRecord();
  if (!codeGroups_.empty()) FlushFrame(true);
  ResetWorkingStreams();
}

// An unfinished frame: its leading symbols, its code groups in rows of
// eight, the rest of its symbols (each a row of its own), and with
// `withEndItem` a gap.
void ReferenceDecoder::FlushFrame(bool withEndItem) {
  size_t i = 0;
  while (i < delimiters_.size() && !EndsLeadingSymbols(delimiters_[i].code)) {
    AppendCopy(delimiters_[i]);
    ++i;
  }
  const int64_t n = static_cast<int64_t>(codeGroups_.size());
  for (int64_t j = 0; j < n; ++j) {
    const Item& group = codeGroups_[static_cast<size_t>(j)];
    AppendMain(group.position, group.code | item::kCodeGroup | CodeGroupFlags(j, n));
  }
  for (; i < delimiters_.size(); ++i) AppendCopy(delimiters_[i]);
  ClearFrameRecord();
  if (withEndItem) AppendMain(CurrentEdgeGap(), item::kGap);
}

// Back to hunting from inside a frame, dropping what was assembled.
void ReferenceDecoder::LeaveFrame() {
  EndFrame();
  tSeen_ = false;
  inCommit_ = false;
  ClearFrameRecord();
}

// Every end of a frame. The nibble pairing goes too, so that an odd nibble
// is not lent to the next frame of the same burst.
void ReferenceDecoder::EndFrame() {
  frameState_ = FrameState::Idle;
  ssdProgress_ = 0;
  locked_ = false;
  ClearNibblePairing();
}

void ReferenceDecoder::ResetWorkingStreams() {
  delimiters_.clear();
  codeGroups_.clear();
}

// "At the current edge": the edge being stepped, but never past the range
// end, so that nothing follows the run's closing gap.
int64_t ReferenceDecoder::CurrentEdgeGap() const {
  return edge_ < settings_.rangeEnd ? edge_ : settings_.rangeEnd;
}

// The descrambler of x^17 + x^14 + 1, cleared at every SSD.
void ReferenceDecoder::ResetDescrambler() { descramblerRegister_ = 0; }

// Lowest bit first: out = in ^ bit 16 ^ bit 13 of the register, and the
// input bit enters the register at the bottom.
uint32_t ReferenceDecoder::Descramble(uint32_t value, int count) {
  uint32_t result = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t in = (value >> i) & 1u;
    const uint32_t out = in ^ ((descramblerRegister_ >> 16) & 1u) ^ ((descramblerRegister_ >> 13) & 1u);
    descramblerRegister_ = ((descramblerRegister_ << 1) | in) & 0x1FFFFu;
    result |= out << i;
  }
  return result;
}

}  // namespace lx::reference
