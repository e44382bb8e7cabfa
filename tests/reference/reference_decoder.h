// A plain, slow line decoder to check the plug-in's tuned one against: the
// edges that the capture reader reports go in, the items of the main item
// stream come out. Every step is written the way the algorithm reads, with
// ordinary containers and branches: bits in a vector, bit starts in a deque,
// one function per rule, the descrambler and the CRC-32 bit by bit. Only the
// 4B/5B code is a table. Speed does not matter here; being obviously right
// does.
//
// The code table, the descrambler and the CRC-32 are this decoder's own, so
// that a fault in the plug-in's is seen; the item codes and the option bits
// come from the headers that the plug-in shares with the host (they are the
// format, not the algorithm).
//
// Not modelled: progress, the abort flag and the PCAP export (none of them
// changes an item).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "tests/decoder/decoded_item.h"

namespace lx::reference {

using testing::Item;

// What a decode run needs besides its edges.
struct LineSettings {
  int64_t sampleRate = 100'000'000;
  uint32_t option1 = 0;
  uint32_t option3 = 0;
  // The decode range: the run's first item is at its start, its last at
  // its end, and no gap goes beyond its end.
  int64_t rangeStart = 0;
  int64_t rangeEnd = 0;
  // Where the capture reader starts (the range start clamped to the
  // capture's data): the first interval is measured from here.
  int64_t readerStart = 0;
};

// The main item stream of one run over `edges` (in the order the reader
// reports them).
std::vector<Item> DecodeLine(const LineSettings& settings, const std::vector<int64_t>& edges);

// The decoder behind DecodeLine; one object per run.
class ReferenceDecoder {
 public:
  explicit ReferenceDecoder(const LineSettings& settings);
  std::vector<Item> Run(const std::vector<int64_t>& edges);

 private:
  enum class Interval { Half, Full, Invalid };
  enum class Outcome { Consumed, ConsumedWithReset, Slide, Aborted, Ignored };
  enum class FrameState { Idle, AfterSsd, InData, AfterEsd, AfterBrs, Beacon };

  // --- bit recovery (reference_bit_recovery.cpp) ---
  void OnEdge(int64_t edge);
  Interval Classify(int64_t samples) const;
  void DmeStep(Interval interval);
  void AddBit(int bit, int64_t start);
  void LineError(int64_t position);
  // True when the group aborted the frame.
  bool GroupStep();
  uint32_t BitsValue() const;
  void SetBits(uint32_t value, int count);

  // --- symbol decoder (reference_symbol_decoder.cpp) ---
  void TryCompleteGroup();
  Outcome HandleGroup(uint32_t value, int64_t start);
  Outcome OnBeacon(int64_t start);
  Outcome OnHuntingGroup(uint32_t value, int64_t start);
  Outcome OnLockedGroup(uint32_t value, int64_t start);
  Outcome OnSyncGroupInFrame(uint32_t value, int64_t start);
  Outcome OnDataGroup(uint32_t value, uint32_t nibble, int64_t start);
  Outcome OnMisplacedData(uint32_t value, int64_t start);
  Outcome OnEsd(uint32_t value, int64_t start);
  Outcome OnEsdThenR(int64_t start);
  Outcome OnEsdThenK(int64_t start);
  Outcome OnEsdThenS(int64_t start);
  Outcome OnRAfterData(uint32_t value, int64_t start);
  Outcome OnRThenR(int64_t start);
  Outcome OnBurstEnd(int64_t start);
  Outcome OnBurstEndThenR(int64_t start);
  Outcome OnNotInTable(uint32_t value, int64_t start);
  Outcome OnUnexpectedDelimiter(uint32_t value, int64_t start);
  void HandleLineError(int64_t position);
  void FlushFrame(bool withEndItem);
  void LeaveFrame();
  void EndFrame();
  void ResetWorkingStreams();
  void ResetDescrambler();
  uint32_t Descramble(uint32_t value, int count);
  int64_t CurrentEdgeGap() const;

  // --- frame assembly (reference_frame_assembler.cpp) ---
  void AddDataNibble(uint32_t nibble, int64_t position);
  void ClearNibblePairing();
  void ClearFrameRecord();
  void CompleteFrame();
  bool HasFormatError() const;
  void EmitMacFrame();
  void EmitByteList();
  void EmitSymbolsOnly();
  size_t CopyLeadingSymbols();
  void EmitIpv4Fields(int64_t position, const std::vector<uint32_t>& payload);
  void EmitPayload(size_t skip);
  void EmitFcs(int64_t position, uint32_t fcs, bool matched);
  void AppendCopy(const Item& symbol);
  void AppendMain(int64_t position, uint32_t code);

  struct FrameByte {
    int64_t position;
    uint32_t value;
  };

  LineSettings settings_;
  int64_t psPerSample_ = 0;
  bool showMacData_ = false;
  uint32_t bytesPerRow_ = 8;
  uint32_t dataLimit_ = 4096;

  std::vector<Item> main_;
  std::vector<Item> delimiters_;
  std::vector<Item> codeGroups_;

  // Bit recovery.
  int64_t edge_ = 0;
  int64_t previousEdge_ = 0;
  bool halfPending_ = false;
  int64_t halfStart_ = -1;
  std::vector<int> bits_;           // the group in assembly, first received first
  std::deque<int64_t> bitStarts_;   // start positions of the last bits, oldest first, at most 5

  // Symbol decoder.
  bool locked_ = false;
  int ssdProgress_ = 0;
  int beaconCount_ = 0;
  FrameState frameState_ = FrameState::Idle;
  bool tSeen_ = false;
  // A frame of a PLCA burst ended with R R, and nothing but COMMIT (J, or
  // a BEACON while hunting) has come since.
  bool inCommit_ = false;
  uint32_t descramblerRegister_ = 0;

  // Frame assembly.
  std::vector<FrameByte> frameBytes_;
  bool nibblePending_ = false;
  uint32_t pendingByte_ = 0;
  int64_t pendingPosition_ = 0;
};

}  // namespace lx::reference
