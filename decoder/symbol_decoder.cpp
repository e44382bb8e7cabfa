// A frame that ends with ESD and R, or with R R inside a PLCA burst, goes to
// the frame assembler; after ESD and K its bytes are listed plainly; one
// that ends otherwise is flushed as raw code-group items (FlushFrame). Every
// symbol that ends a frame gets a row of its own.
//
// HandleGroup tries its rules in a fixed order: N in any state, then the
// SSD hunt, then the rules of a locked decoder (OnLockedGroup). A locked
// decoder's data nibble is told apart first, inline (see the header).
#include "decoder/symbol_decoder.h"

#include "decoder/code_group_table.h"
#include "decoder/item_codes.h"
#include "decoder/item_kinds.h"

namespace lx {

namespace {

constexpr int kScramblerLength = 17;
constexpr uint32_t kSsdGroups = 4;
constexpr int64_t kCodeGroupsPerRow = 8;

uint32_t SsdItemCode(uint32_t value) { return value == code_group::kH ? item::kSsdH : item::kCommit; }

// The kinds that end the leading symbols of a flushed frame.
bool EndsLeadingSymbols(uint32_t code) {
  return item::EndsStream(code) || item::KindOf(code) == item::Kind::CodeGroup;
}

// Row flags of flushed code group j of n: rows of eight, each begun at its
// first group and ended at its last, so that no symbol after the frame
// shares the last row.
uint32_t CodeGroupRowFlags(int64_t j, int64_t n) {
  const int64_t r = j % kCodeGroupsPerRow;
  const uint32_t start = r == 0 ? item::kCopied : 0;
  if (j == n - 1 || r == kCodeGroupsPerRow - 1) return start | item::kRowEndLast;
  return start;
}

}  // namespace

void SymbolDecoder::Setup() {
  descrambler_.Reset(kScramblerLength);
  frameState_ = FrameState::Idle;
  symbolValue_ = 0;
  locked_ = false;
  ssdProgress_ = 0;
  beaconCount_ = 0;
  tSeen_ = false;
  rSeen_ = false;
  burstOpen_ = false;
  lostItems_ = false;
  delimiters_.Reset();
  codeGroups_.Reset();
}

GroupOutcome SymbolDecoder::HandleGroupInOrder(uint32_t value, int64_t groupStart) {
  if (value == code_group::kN) return OnBeacon(groupStart);
  if (!locked_) return OnHuntingGroup(value, groupStart);
  return OnLockedGroup(value, groupStart);
}

// N, hunting or locked, before anything else. Inside a frame it moves the
// frame state to Beacon, and the frame ends as an abort at its next data or
// delimiter group. Whatever waits in the working streams (the frame's data,
// or only its symbols: an SSD, a COMMIT, a T) is written before the BEACON,
// so that the items keep their order. A BEACON in the COMMIT of a burst
// leaves the burst open; after anything else of a frame it closes it.
GroupOutcome SymbolDecoder::OnBeacon(int64_t groupStart) {
  if (locked_ && frameState_ != FrameState::AfterSsd && frameState_ != FrameState::Beacon) burstOpen_ = false;
  if (!codeGroups_.IsEmpty() || !delimiters_.IsEmpty()) {
    FlushFrame(false);
    ResetWorkingStreams();
    tSeen_ = false;
    rSeen_ = false;
    frames_.Drop();
  }
  out_.Append(groupStart, beaconCount_ == 0 ? item::kBeaconFirst : item::kBeaconNext);
  frameState_ = FrameState::Beacon;
  ++beaconCount_;
  return GroupOutcome::Consumed;
}

// Not locked: the SSD hunt. Two J, then two groups that are each H or J; any
// other group starts the hunt again one bit later.
GroupOutcome SymbolDecoder::OnHuntingGroup(uint32_t value, int64_t groupStart) {
  beaconCount_ = 0;
  const bool isJ = value == code_group::kJ;
  const bool isH = value == code_group::kH;
  const bool accepted = ssdProgress_ < 2 ? isJ : (ssdProgress_ < kSsdGroups && (isH || isJ));
  if (!accepted && burstOpen_ && value == code_group::kT) return OnBurstEnd(groupStart);
  burstOpen_ = burstOpen_ && accepted && isJ;
  if (!accepted) {
    ssdProgress_ = 0;
    ResetWorkingStreams();
    return GroupOutcome::Slide;
  }
  delimiters_.Append(groupStart, SsdItemCode(value));
  if (++ssdProgress_ == kSsdGroups) {
    locked_ = true;
    descrambler_.Reset(kScramblerLength);
    frameState_ = FrameState::AfterSsd;
  }
  return GroupOutcome::Consumed;
}

// Locked, inside a frame: H or J, then T, then what follows a T (R, K or S),
// then R, then a group outside the code; the first that matches decides.
inline GroupOutcome SymbolDecoder::OnLockedGroup(uint32_t value, int64_t groupStart) {
  symbolValue_ = code_group::Lookup(value);
  if (value == code_group::kH || value == code_group::kJ) return OnSyncGroup(value, groupStart);
  // A data nibble never comes here: HandleGroup takes it first.
  if (value == code_group::kT) return OnEsd(value, groupStart);
  if (tSeen_ && value == code_group::kR) return OnEsdThenR(groupStart);
  if (tSeen_ && value == code_group::kK) return OnEsdThenK(groupStart);
  if (tSeen_ && value == code_group::kS) return OnEsdThenS(groupStart);
  if (value == code_group::kR) return OnBrs(value, groupStart);
  if (code_group::IsInvalid(static_cast<uint8_t>(symbolValue_))) return OnInvalidGroup(value, groupStart);
  // I, or K without T before it: the group stays unconsumed, and no further
  // group completes until the next line error flushes the frame.
  return GroupOutcome::Ignored;
}

// H or J. Right after the SSD it extends the SSD; later it is an SSD or
// sync symbol inside the frame, which ends it.
GroupOutcome SymbolDecoder::OnSyncGroup(uint32_t value, int64_t groupStart) {
  if (frameState_ == FrameState::AfterSsd) {
    if (value == code_group::kH) burstOpen_ = false;  // an SSD, no longer COMMIT
    delimiters_.Append(groupStart, SsdItemCode(value));
    return GroupOutcome::Consumed;
  }
  LeaveFrame();
  if (!codeGroups_.IsEmpty()) FlushFrame(false);
  out_.Append(groupStart, item::kSsdH | item::kCopied);
  out_.Append(out_.GapPosition(), item::kGap);
  ResetWorkingStreams();
  return GroupOutcome::ConsumedWithReset;
}

GroupOutcome SymbolDecoder::OnMisplacedNibble(uint32_t value, int64_t groupStart) {
  LeaveFrame();
  // Flushed even without code groups, so that the marker and a gap close
  // what came before it (a BEACON, or the symbols of a burst's end).
  delimiters_.Append(groupStart, item::kMisplacedGroup | (value << 8));
  FlushFrame(true);
  ResetWorkingStreams();
  return GroupOutcome::Aborted;
}

// T, the ESD, after data; after the COMMIT of a burst, the burst's end.
GroupOutcome SymbolDecoder::OnEsd(uint32_t value, int64_t groupStart) {
  if (burstOpen_ && (frameState_ == FrameState::AfterSsd || frameState_ == FrameState::Beacon))
    return OnBurstEnd(groupStart);
  if (frameState_ != FrameState::InData) return UnexpectedDelimiter(value, groupStart);
  frameState_ = FrameState::AfterEsd;
  tSeen_ = true;
  delimiters_.Append(groupStart, item::kEsdHb);
  return GroupOutcome::Consumed;
}

// ESD followed by R, a frame that ended well; without data (a burst
// that had no further frame) only the symbols.
GroupOutcome SymbolDecoder::OnEsdThenR(int64_t groupStart) {
  tSeen_ = false;
  rSeen_ = false;
  delimiters_.Append(groupStart, item::kEsdOk);
  if (codeGroups_.IsEmpty())
    EmitSymbolsOnly();
  else
    frames_.Complete(delimiters_);
  ResetWorkingStreams();
  BackToHunting();
  burstOpen_ = false;
  return GroupOutcome::Consumed;
}

// ESD followed by K: the sender flagged an error. The bytes received so
// far are listed plainly, then the ESD and the ESDERR on rows of their own;
// the frame is not checked and goes to no PCAP file.
GroupOutcome SymbolDecoder::OnEsdThenK(int64_t groupStart) {
  tSeen_ = false;
  rSeen_ = false;
  delimiters_.Append(groupStart, item::kEsdErr);
  frames_.EmitByteList(delimiters_);
  ResetWorkingStreams();
  BackToHunting();
  burstOpen_ = false;
  return GroupOutcome::Consumed;
}

// ESD followed by S (ESDJAB): the sender's jabber timer cut the frame off.
// It ends as a frame broken off, its symbols on rows of their own.
GroupOutcome SymbolDecoder::OnEsdThenS(int64_t groupStart) {
  delimiters_.Append(groupStart, item::kEsdJab);
  FlushFrame(true);
  ResetWorkingStreams();
  LeaveFrame();
  return GroupOutcome::Consumed;
}

// The T of a burst that had no further frame: after the COMMIT, no SSD. R
// then ends it as after any ESD; the J items wait with the T in the
// delimiter stream.
GroupOutcome SymbolDecoder::OnBurstEnd(int64_t groupStart) {
  locked_ = true;
  ssdProgress_ = kSsdGroups;
  frameState_ = FrameState::AfterEsd;
  tSeen_ = true;
  delimiters_.Append(groupStart, item::kEsdHb);
  return GroupOutcome::Consumed;
}

// The delimiter stream alone, each symbol on a row of its own, and a gap.
void SymbolDecoder::EmitSymbolsOnly() {
  const int64_t count = delimiters_.Count();
  for (int64_t i = 0; i < count; ++i) out_.Append(delimiters_.PositionAt(i), delimiters_.CodeAt(i) | item::kCopied);
  frames_.Drop();
  out_.Append(out_.GapPosition(), item::kGap);
}

// R directly after data (ESDBRS). A second R completes the frame of a
// PLCA burst; anything else leaves the frame open until the next line
// error, abort or NIT flushes it as cut short.
GroupOutcome SymbolDecoder::OnBrs(uint32_t value, int64_t groupStart) {
  if (frameState_ == FrameState::AfterBrs) return OnBrsThenR(groupStart);
  if (frameState_ != FrameState::InData) return UnexpectedDelimiter(value, groupStart);
  frameState_ = FrameState::AfterBrs;
  rSeen_ = true;
  delimiters_.Append(groupStart, item::kEsdBrs);
  return GroupOutcome::Consumed;
}

// R R: ESDBRS then ESDOK, the end of a frame that more frames of the same
// PLCA burst may follow. The frame completes exactly as after T R.
GroupOutcome SymbolDecoder::OnBrsThenR(int64_t groupStart) {
  rSeen_ = false;
  delimiters_.Append(groupStart, item::kEsdOk);
  frames_.Complete(delimiters_);
  ResetWorkingStreams();
  BackToHunting();
  burstOpen_ = true;
  return GroupOutcome::Consumed;
}

// A group outside the code (NIT): the frame so far, the NIT item and a
// gap at the current edge; then the hunt starts again.
GroupOutcome SymbolDecoder::OnInvalidGroup(uint32_t value, int64_t groupStart) {
  frameState_ = FrameState::Idle;
  if (!codeGroups_.IsEmpty()) FlushFrame(false);
  out_.Append(groupStart, item::kNit | (value << 8));
  out_.Append(out_.GapPosition(), item::kGap);
  ResetWorkingStreams();
  ssdProgress_ = 0;
  locked_ = false;
  tSeen_ = false;
  rSeen_ = false;
  burstOpen_ = false;
  frames_.Drop();
  return GroupOutcome::ConsumedWithReset;
}

// A T or R in the wrong place: the frame so far with the delimiter as its
// last code-group item; after a T or R that waits, on a row of its own
// after that symbol, so that the items keep their order.
GroupOutcome SymbolDecoder::UnexpectedDelimiter(uint32_t value, int64_t groupStart) {
  const bool afterEndSymbol = tSeen_ || rSeen_;
  LeaveFrame();
  if (afterEndSymbol)
    delimiters_.Append(groupStart, item::kCodeGroup | item::kMisplacedDelimiter | item::kRowEndLast | (value << 8));
  else
    codeGroups_.Append(groupStart, item::kMisplacedDelimiter | (value << 8));
  FlushFrame(true);
  ResetWorkingStreams();
  return GroupOutcome::Aborted;
}

void SymbolDecoder::HandleLineError(int64_t position) {
  locked_ = false;
  ssdProgress_ = 0;
  tSeen_ = false;
  rSeen_ = false;
  burstOpen_ = false;
  frames_.Drop();
  if (frameState_ == FrameState::Beacon) {
    out_.Append(position, item::kGap);  // closes the BEACON run
    beaconCount_ = 0;
  }
  frameState_ = FrameState::Idle;
  if (!codeGroups_.IsEmpty()) FlushFrame(true);
  ResetWorkingStreams();
}

// Writes an unfinished frame: its leading symbols, its code groups in rows
// of eight, the rest of its symbols, and with `withEndItem` a gap at the
// current edge.
void SymbolDecoder::FlushFrame(bool withEndItem) {
  const int64_t symbols = delimiters_.Count();
  int64_t i = 0;
  for (; i < symbols; ++i) {
    const uint32_t code = delimiters_.CodeAt(i);
    if (EndsLeadingSymbols(code)) break;
    out_.Append(delimiters_.PositionAt(i), code | item::kCopied);
  }
  const int64_t groups = codeGroups_.Count();
  for (int64_t j = 0; j < groups; ++j)
    out_.Append(codeGroups_.PositionAt(j),
                codeGroups_.CodeAt(j) | item::kCodeGroup | CodeGroupRowFlags(j, groups));
  for (; i < symbols; ++i) out_.Append(delimiters_.PositionAt(i), delimiters_.CodeAt(i) | item::kCopied);
  frames_.Drop();
  if (withEndItem) out_.Append(out_.GapPosition(), item::kGap);
}

// Back to hunting from inside a frame, dropping what was assembled.
void SymbolDecoder::LeaveFrame() {
  BackToHunting();
  tSeen_ = false;
  rSeen_ = false;
  burstOpen_ = false;
}

// The end of every frame. The frame assembler drops the frame here, a
// nibble still waiting for its pair included, so that a frame with an odd
// number of nibbles cannot lend its last one to the next frame of the same
// burst.
void SymbolDecoder::BackToHunting() {
  frameState_ = FrameState::Idle;
  ssdProgress_ = 0;
  locked_ = false;
  frames_.Drop();
}

// An empty local stream needs no reset: its spill file was prepared when the
// run began.
void SymbolDecoder::ResetWorkingStreams() {
  lostItems_ = LostItems();
  if (!codeGroups_.IsEmpty()) codeGroups_.Reset();
  if (!delimiters_.IsEmpty()) delimiters_.Reset();
}

}  // namespace lx
