// The decoder object: one decode (DecodeProc), one report (ReportProc), or
// every Analysis call (the module's global instance).
//
// Each stage implements its own members in its own file:
//   frame/vm_xbase_t1s.cpp          construction, destruction, CRC-32 table
//   frame/decode_driver.cpp         RunDecode
//   decoder/dme_bit_recovery.cpp    DecodeLine and the bit layer
//   decoder/symbol_decoder.cpp      code groups, SSD hunt, FlushFrame
//   decoder/frame_assembler.cpp     nibbles to bytes, frame items, FCS
//   pcap/pcap_export.cpp            startPcapExport, pcapTimestamp
//   report/report_builder.cpp       RunReport, MakeAnalysisReport
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/code_group_table.h"
#include "decoder/descrambler.h"
#include "decoder/item_codes.h"
#include "decoder/item_stream.h"
#include "frame/host_records.h"
#include "pcap/pcap_time_base.h"
#include "pcap/pcap_writer.h"
#include "platform/shared_mapping.h"

namespace lx {

class cTrWave;

// What the symbol decoder tells the bit layer to do with the assembled bits.
enum class GroupOutcome {
  Consumed,           // bits := 0
  ConsumedWithReset,  // and the bit-start list is emptied
  Slide,              // drop the oldest bit, keep four
  Aborted,            // as ConsumedWithReset; the edge does not become previous
  Ignored,            // nothing changes
};

enum class FrameState { Idle, AfterSsd, InData, AfterEsd, AfterBrs, Beacon };

// The start positions of the last received bits, oldest first, at most five:
// a ring of eight slots that counts every position added since the last
// Clear, so that adding one moves no other entry and costs no branch.
class BitStartList {
 public:
  static constexpr uint32_t kCapacity = 5;
  void Clear() { first_ = end_; }
  uint32_t Count() const { return static_cast<uint32_t>(std::min<uint64_t>(end_ - first_, kCapacity)); }
  bool IsEmpty() const { return end_ == first_; }
  // Appends when `append` is 1, dropping the oldest when full; nothing
  // changes when it is 0 (the slot written lies past the newest entry).
  void PushBackIf(int64_t position, uint64_t append) {
    starts_[end_ & kRingMask] = position;
    end_ += append;
  }
  // Inserts before the oldest, dropping the newest when full.
  void PushFront(int64_t position) {
    const uint32_t count = Count();
    if (count == kCapacity) --end_;
    first_ = end_ - std::min(count + 1, kCapacity);
    starts_[first_ & kRingMask] = position;
  }
  // 0 when the list is empty.
  int64_t Oldest() const { return IsEmpty() ? 0 : starts_[(end_ - Count()) & kRingMask]; }
  // Oldest() of a full list, without the tests.
  int64_t OldestOfFull() const { return starts_[(end_ - kCapacity) & kRingMask]; }

 private:
  static constexpr uint32_t kRingSize = 8;
  static constexpr uint32_t kRingMask = kRingSize - 1;
  static_assert(kCapacity < kRingSize, "a slot past the newest entry is always free");
  std::array<int64_t, kRingSize> starts_{};
  // The positions added since the last Clear are those from first_ to end_
  // (64-bit counts never wrap); the list holds the newest five of them.
  uint64_t first_ = 0;
  uint64_t end_ = 0;
};

// One field of up to six bytes of a frame header (an address).
struct AddressField {
  uint32_t count = 0;
  std::array<uint32_t, 6> bytes{};
  int64_t position = 0;
  uint32_t writeIndex = 0;
};

// What CheckFrame learns of a frame; cleared by every frame end.
struct FrameAssembly {
  uint32_t preambleCount = 0;
  int64_t frameStart = 0;
  uint32_t sfdValue = 0;
  uint32_t sfdCount = 0;
  int64_t sfdPosition = 0;
  AddressField source;
  AddressField destination;
  uint32_t lengthType = 0;
  uint32_t lengthTypeCount = 0;
  int64_t lengthTypePosition = 0;
  uint32_t leadingCount = 0;
  int64_t fcsPosition = 0;
  uint32_t fcsValue = 0;
  std::vector<int64_t> payloadPositions;
  std::vector<uint32_t> payloadBytes;
  std::vector<int64_t> framePositions;
  std::vector<uint32_t> frameBytes;

  void Clear();
};

struct Ipv4Header {
  uint32_t totalLength = 0;
  uint32_t protocol = 0;
  std::array<uint8_t, 4> source{};
  std::array<uint8_t, 4> destination{};
};

class VmXBase_T1S {
 public:
  static constexpr int kFrameBufferSize = 4096;

  VmXBase_T1S();
  virtual ~VmXBase_T1S();
  VmXBase_T1S(const VmXBase_T1S&) = delete;
  VmXBase_T1S& operator=(const VmXBase_T1S&) = delete;

  // Binds the main item stream to the host's result store (DecodeProc,
  // ReportProc); must come before any other operation.
  void BindMainStream(ResultStore* store) { main_.Bind(store); }

  // --- decode driver ---------------------------------------------------------
  bool RunDecode(SettingsRecord* settings);

  // --- DME bit recovery --------------------------------------------------------
  bool DecodeLine(SettingsRecord* settings);

  // --- report drivers ------------------------------------------------------------
  bool RunReport(SettingsRecord* settings);
  bool MakeAnalysisReport(SettingsRecord* settings);

  // --- PCAP export ---------------------------------------------------------------
  // The export flag: option word 3 bit 29, set by the driver at the start of
  // each run; startPcapExport clears it when the file cannot be opened.
  void SetPcapExport(bool on) { pcapExport_ = on; }
  // Closes an open file; with the export flag set, resets the time base and
  // opens a new file in the host's directory. True when a file is open.
  bool startPcapExport();
  // The record timestamp of a frame at `position` (both 0 without a settings
  // record, with a sample rate <= 0 or a negative position).
  void pcapTimestamp(int64_t position, uint32_t* seconds, uint32_t* microseconds) const;

  // --- read access for the report builders, tests and entry points ----------------
  ItemStream& MainStream() { return main_; }
  SettingsRecord* Settings() const { return settings_; }
  void SetSettings(SettingsRecord* settings) { settings_ = settings; }
  int64_t RangeStart() const { return rangeStart_; }
  int64_t RangeEnd() const { return rangeEnd_; }
  uint32_t CrcTableEntry(int index) const { return crcTable_[index & 0xFF]; }
  uint32_t Crc32(const uint8_t* data, size_t length) const;
  // The handle of the named mapping that the last report was written to.
  std::unique_ptr<platform::SharedMapping>& ReportMapping() { return reportMapping_; }
  bool PcapExportEnabled() const { return pcapExport_; }
  const PcapTimeBase& TimeBase() const { return timeBase_; }
  PcapWriter& Pcap() { return pcap_; }

 private:
  // --- bit layer (decoder/dme_bit_recovery.cpp) -------------------------------------
  void SetupRun(SettingsRecord* settings);
  // The edge loop through `forEachEdge`, a callable with the form of the
  // reader's ForEachEdge; false when the abort flag stopped it.
  template <typename ForEachEdge>
  bool RunEdgeLoop(SettingsRecord* settings, ForEachEdge forEachEdge);
  // Adds a bit beginning at `start` when `add` is 1 (nothing when 0): a 1
  // when `bitAtTop` is 16, a 0 when it is 0.
  void AddBitIf(uint64_t add, uint32_t bitAtTop, int64_t start);
  // The bits of the group in assembly, the first received in bit 0; for a
  // bit count of at most 5.
  uint32_t ReceivedBits() const { return bits_ >> (5 - static_cast<uint32_t>(bitCount_)); }
  void LineError(int64_t position);
  // The group step; false when the group aborted the frame, so that this
  // edge does not become the previous edge.
  bool GroupStep();
  // Every append to the main item stream goes through here, so that the
  // last position is known without asking a bound store.
  void AppendMain(int64_t position, uint32_t code) {
    main_.Append(position, code);
    lastMainPosition_ = position;
  }
  // Remembers whether a stream of the run refused an item (the scratch
  // streams forget it at their next reset).
  void NoteLostItems() {
    itemsLost_ = itemsLost_ || main_.IsTruncated() || delimiters_.IsTruncated() || codeGroups_.IsTruncated();
  }
  // Where a gap "at the current edge" goes: the edge, or the range end when
  // the reader's last edge lies beyond it, so that no item follows the
  // run's closing (range end, 0).
  int64_t GapPositionAtEdge() const { return edge_ < rangeEnd_ ? edge_ : rangeEnd_; }

  // --- symbol decoder (decoder/symbol_decoder.cpp) -----------------------------------
  void SetupSymbolDecoder();
  void TryCompleteGroup();
  GroupOutcome HandleGroup(uint32_t value, int64_t groupStart);
  GroupOutcome HandleGroupInOrder(uint32_t value, int64_t groupStart);
  void HandleLineError(int64_t position);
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

  // --- frame assembly (decoder/frame_assembler.cpp) ----------------------------------
  void SetupFrameLayout(uint32_t option1);
  void AddDataNibble(uint32_t nibble, int64_t position);
  void ClearNibblePairing();
  void CompleteFrame();
  bool CheckFrame();  // true: format error
  void EmitMacFrame();
  void EmitByteList();
  void WritePcapPacket();
  int64_t CopyLeadingSymbols();
  void EmitAddress(const AddressField& field, item::ByteField kind);
  void EmitIpv4Fields(const Ipv4Header& header);
  void EmitPayload(uint32_t skip);
  void EmitFcs(bool matched);
  void AppendDelimiterCopy(int64_t index);
  void AddToFrameBuffer(uint32_t byte);
  void WriteFrameBufferToPcap();
  static bool ParseIpv4Header(const std::vector<uint32_t>& payload, Ipv4Header* header);

  // Members, in the documented order.
  uint8_t sample_[kSampleVectorSize] = {};
  int64_t edge_ = 0;
  int64_t previousEdge_ = 0;
  int64_t rangeStart_ = 0;
  int64_t rangeEnd_ = 0;

  // Line-decoder working state.
  int64_t groupStart_ = 0;
  int64_t psPerSample_ = 0;
  uint32_t bits_ = 0;  // received bits enter at bit 4 and move down
  uint32_t symbolValue_ = 0;
  uint64_t bitCount_ = 0;
  uint32_t bytesPerRow_ = 8;
  uint32_t dataLimit_ = 4096;
  FrameState frameState_ = FrameState::Idle;
  BitStartList bitStarts_;
  int64_t lastMainPosition_ = 0;
  bool itemsLost_ = false;  // a stream of this run refused an item

  // Symbol decoder.
  bool locked_ = false;
  uint32_t ssdProgress_ = 0;
  uint32_t beaconCount_ = 0;
  bool tSeen_ = false;
  bool rSeen_ = false;
  // A frame of a PLCA burst ended with R R: COMMIT (J) follows until the
  // next frame's SSD, or T R ends the burst without a further frame.
  bool burstOpen_ = false;
  bool showMacData_ = false;
  Descrambler descrambler_;

  // Frame assembly and nibble pairing.
  FrameAssembly frame_;
  bool nibblePending_ = false;
  uint32_t pendingByte_ = 0;
  int64_t pendingBytePosition_ = 0;

  SettingsRecord* settings_ = nullptr;

  ItemStream main_;
  ItemStream delimiters_;
  ItemStream codeGroups_;

  std::array<uint8_t, kFrameBufferSize> frameBuffer_{};
  uint32_t frameLength_ = 0;

  std::array<uint32_t, 256> crcTable_{};

  std::unique_ptr<cTrWave> reader_;
  std::unique_ptr<platform::SharedMapping> reportMapping_;

  bool pcapExport_ = false;
  PcapWriter pcap_;
  PcapTimeBase timeBase_;
};

// The symbol decoder's rules for one code group, in their order. A data
// nibble of a locked decoder, which nearly every group of a busy line is,
// is taken first and inline: N, H and J are no nibbles, and a locked
// decoder gives every nibble to OnDataNibble, so no earlier rule applies.
inline GroupOutcome VmXBase_T1S::HandleGroup(uint32_t value, int64_t groupStart) {
  const uint8_t entry = code_group::Lookup(value);
  if (locked_ && code_group::IsNibble(entry)) {
    symbolValue_ = entry;
    return OnDataNibble(value, groupStart);
  }
  return HandleGroupInOrder(value, groupStart);
}

// b: a data nibble, descrambled and handed to the frame assembler; in the
// wrong place it aborts the frame with a marker of the group.
inline GroupOutcome VmXBase_T1S::OnDataNibble(uint32_t value, int64_t groupStart) {
  if (frameState_ != FrameState::AfterSsd && frameState_ != FrameState::InData)
    return OnMisplacedNibble(value, groupStart);
  frameState_ = FrameState::InData;
  const uint32_t nibble = descrambler_.DescrambleNibble(symbolValue_);
  codeGroups_.Append(groupStart, (value << 8) | (nibble << 4) | symbolValue_);
  AddDataNibble(nibble, groupStart);
  return GroupOutcome::Consumed;
}

// Pairs nibbles into bytes, low nibble first: every second nibble completes
// a byte of the frame. Inline, as the symbol decoder calls it for every data
// nibble.
inline void VmXBase_T1S::AddDataNibble(uint32_t nibble, int64_t position) {
  if (!nibblePending_) {
    pendingByte_ = nibble;
    pendingBytePosition_ = position;
    nibblePending_ = true;
    return;
  }
  pendingByte_ += nibble << 4;
  frame_.framePositions.push_back(pendingBytePosition_);
  frame_.frameBytes.push_back(pendingByte_);
  nibblePending_ = false;
}

}  // namespace lx
