// The symbol decoder: gives each 5-bit code group its meaning (a data
// nibble, a PHY symbol, or a group outside the code), hunts for the SSD
// (J J, then H or J twice), descrambles the data nibbles of a frame, follows
// the frame to its end and writes the items.
//
// It consumes complete code groups and line errors from the bit recovery
// and tells it what becomes of each group's bits (GroupOutcome); it writes
// symbols to the line output and hands data nibbles and frame ends to the
// frame assembler.
#pragma once

#include <cstdint>

#include "decoder/code_group_table.h"
#include "decoder/descrambler.h"
#include "decoder/frame_assembler.h"
#include "decoder/group_assembly.h"
#include "decoder/item_stream.h"
#include "decoder/line_output.h"

namespace lx {

enum class FrameState { Idle, AfterSsd, InData, AfterEsd, AfterBrs, Beacon };

class SymbolDecoder {
 public:
  SymbolDecoder(LineOutput& out, FrameAssembler& frames) : out_(out), frames_(frames) {}

  // The start of a run: hunting, no frame, empty working streams.
  void Setup();

  // The meaning of one complete group `value` (first bit in bit 0) that
  // began at `groupStart`.
  GroupOutcome HandleGroup(uint32_t value, int64_t groupStart);
  // An interval of no meaning at `position`: the frame in progress, if any,
  // is flushed and the hunt starts again.
  void HandleLineError(int64_t position);

  // Whether the SSD hunt is at its start, where a group whose first bit
  // was lost may be completed (J always, N outside a BEACON run).
  bool AtHuntStart() const { return ssdProgress_ == 0; }
  bool InBeaconRun() const { return beaconCount_ != 0; }

  // Whether a working stream refused an item for want of memory since
  // Setup (each forgets it at its next reset, so it is noted there).
  bool LostItems() const { return lostItems_ || delimiters_.IsTruncated() || codeGroups_.IsTruncated(); }

 private:
  GroupOutcome HandleGroupInOrder(uint32_t value, int64_t groupStart);
  void FlushFrame(bool withEndItem);
  GroupOutcome OnBeacon(int64_t groupStart);
  GroupOutcome OnHuntingGroup(uint32_t value, int64_t groupStart);
  GroupOutcome OnLockedGroup(uint32_t value, int64_t groupStart);
  GroupOutcome OnSyncGroup(uint32_t value, int64_t groupStart);
  GroupOutcome OnDataNibble(uint32_t value, int64_t groupStart);
  GroupOutcome OnMisplacedNibble(uint32_t value, int64_t groupStart);
  GroupOutcome OnEsd(uint32_t value, int64_t groupStart);
  GroupOutcome OnEsdThenR(int64_t groupStart);
  GroupOutcome OnEsdThenK(int64_t groupStart);
  GroupOutcome OnBrs(uint32_t value, int64_t groupStart);
  GroupOutcome OnBrsThenR(int64_t groupStart);
  GroupOutcome OnBurstEnd(int64_t groupStart);
  GroupOutcome OnEsdThenS(int64_t groupStart);
  void EmitSymbolsOnly();
  GroupOutcome OnInvalidGroup(uint32_t value, int64_t groupStart);
  GroupOutcome UnexpectedDelimiter(uint32_t value, int64_t groupStart);
  void LeaveFrame();
  void BackToHunting();
  void ResetWorkingStreams();

  LineOutput& out_;
  FrameAssembler& frames_;

  FrameState frameState_ = FrameState::Idle;
  uint32_t symbolValue_ = 0;  // the code-group table's entry of the group
  bool locked_ = false;
  uint32_t ssdProgress_ = 0;
  uint32_t beaconCount_ = 0;
  bool tSeen_ = false;
  bool rSeen_ = false;
  // A frame of a PLCA burst ended with R R: COMMIT (J) follows until the
  // next frame's SSD, or T R ends the burst without a further frame.
  bool burstOpen_ = false;
  Descrambler descrambler_;
  bool lostItems_ = false;  // a working stream refused an item before its last reset

  // While a frame is open its symbols wait in the delimiter stream and its
  // data code groups in the code-group stream.
  ItemStream delimiters_;
  ItemStream codeGroups_;
};

// The decoder's rules for one code group, in their order. A data nibble of
// a locked decoder, which nearly every group of a busy line is, is taken
// first and inline: N, H and J are no nibbles, and a locked decoder gives
// every nibble to OnDataNibble, so no earlier rule applies.
inline GroupOutcome SymbolDecoder::HandleGroup(uint32_t value, int64_t groupStart) {
  const uint8_t entry = code_group::Lookup(value);
  if (locked_ && code_group::IsNibble(entry)) {
    symbolValue_ = entry;
    return OnDataNibble(value, groupStart);
  }
  return HandleGroupInOrder(value, groupStart);
}

// A data nibble, descrambled and handed to the frame assembler; in the
// wrong place it aborts the frame with a marker of the group.
inline GroupOutcome SymbolDecoder::OnDataNibble(uint32_t value, int64_t groupStart) {
  if (frameState_ != FrameState::AfterSsd && frameState_ != FrameState::InData)
    return OnMisplacedNibble(value, groupStart);
  frameState_ = FrameState::InData;
  const uint32_t nibble = descrambler_.DescrambleNibble(symbolValue_);
  codeGroups_.Append(groupStart, (value << 8) | (nibble << 4) | symbolValue_);
  frames_.AddNibble(nibble, groupStart);
  return GroupOutcome::Consumed;
}

}  // namespace lx
