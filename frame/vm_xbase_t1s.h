// The decoder object: one decode (DecodeProc), one report (ReportProc), or
// every Analysis call (the module's global instance).
//
// It owns the stages of the line decoder, each with its own state: the bit
// recovery (the edge loop here, with the group in assembly, GroupAssembly),
// the symbol decoder (SymbolDecoder) and the frame assembler
// (FrameAssembler); all three write to the main item stream through one
// LineOutput. Its members are implemented where they belong:
//   frame/vm_xbase_t1s.cpp          construction, destruction
//   frame/decode_driver.cpp         RunDecode
//   decoder/dme_bit_recovery.cpp    DecodeLine, the edge loop
//   pcap/pcap_export.cpp            startPcapExport, pcapTimestamp, packets
//   report/report_builder.cpp       RunReport, MakeAnalysisReport
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>

#include "decoder/frame_assembler.h"
#include "decoder/group_assembly.h"
#include "decoder/item_stream.h"
#include "decoder/line_output.h"
#include "decoder/symbol_decoder.h"
#include "frame/host_records.h"
#include "pcap/pcap_time_base.h"
#include "pcap/pcap_writer.h"
#include "platform/shared_mapping.h"

namespace lx {

class cTrWave;

class VmXBase_T1S : private PacketSink {
 public:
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

  // --- read access for the entry points ---------------------------------------------
  ItemStream& MainStream() { return main_; }
  int64_t RangeStart() const { return rangeStart_; }
  int64_t RangeEnd() const { return rangeEnd_; }

 private:
  // --- bit recovery (decoder/dme_bit_recovery.cpp) ----------------------------------
  void SetupRun(SettingsRecord* settings);
  // The edge loop over the reader's whole range; false when the abort flag
  // stopped it.
  bool RunEdgeLoop(SettingsRecord* settings, cTrWave& reader);
  void TryCompleteGroup();
  void LineError(int64_t position);
  // The group step; false when the group aborted the frame, so that this
  // edge does not become the previous edge.
  bool GroupStep();

  // --- PCAP export of well-formed frames (pcap/pcap_export.cpp) -----------------------
  bool PacketsWanted() const override { return pcapExport_; }
  void WritePacket(const uint8_t* data, size_t size, int64_t position) override;

  // The capture reader's working sample and the edges it reports.
  uint8_t sample_[kSampleVectorSize] = {};
  int64_t edge_ = 0;
  int64_t previousEdge_ = 0;
  int64_t rangeStart_ = 0;
  int64_t rangeEnd_ = 0;
  int64_t psPerSample_ = 0;

  SettingsRecord* settings_ = nullptr;
  ItemStream main_;

  // The stages and the output they share; each is declared after what it
  // hands its results to.
  GroupAssembly group_;
  LineOutput out_{main_, edge_};
  FrameAssembler frames_{out_, *this};
  SymbolDecoder symbols_{out_, frames_};

  std::unique_ptr<cTrWave> reader_;
  std::unique_ptr<platform::SharedMapping> reportMapping_;

  bool pcapExport_ = false;
  PcapWriter pcap_;
  PcapTimeBase timeBase_;
};

}  // namespace lx
