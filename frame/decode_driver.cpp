// The decode driver RunDecode and the three entry points that start real
// work: Analysis (the global instance, arrays handed to the host),
// DecodeProc (a fresh instance bound to the host's result store) and
// ReportProc (a fresh instance that reports from the host's store).
#include <algorithm>
#include <memory>

#include "frame/entry_points.h"
#include "frame/module_state.h"
#include "frame/tr_wave.h"
#include "frame/vm_xbase_t1s.h"

namespace lx {

namespace {

// Bit 0 of the start check's result set: do not decode. A host without a
// start check raises no objection.
bool StartCheckRefuses(const SettingsRecord& settings) {
  return settings.startCheck && (settings.startCheck() & 1u) != 0;
}

// Marker index 0 is the buffer head (position 0) as a start and the buffer
// tail (marker position 0) as an end.
int64_t MarkerPosition(const SettingsRecord& settings, uint32_t index) {
  return index < static_cast<uint32_t>(kMarkerCount) ? settings.markers[index] : 0;
}

std::unique_ptr<cTrWave> MakeReader(const SettingsRecord& settings) {
  if (settings.callbackContext) return std::make_unique<cTrWaveLive>();
  return std::make_unique<cTrWave>();
}

std::unique_ptr<VmXBase_T1S> MakeBoundDecoder(ResultStore* store) {
  auto decoder = std::make_unique<VmXBase_T1S>();
  decoder->BindMainStream(store);
  return decoder;
}

}  // namespace

bool VmXBase_T1S::RunDecode(SettingsRecord* settings) {
  settings_ = settings;
  main_.Reset();
  if (StartCheckRefuses(*settings)) return false;

  reader_ = MakeReader(*settings);
  const uint32_t startMarker = option1::StartMarker(settings->option1);
  const uint32_t endMarker = option1::EndMarker(settings->option1);
  rangeStart_ = startMarker == 0 ? 0 : MarkerPosition(*settings, startMarker);
  rangeEnd_ = MarkerPosition(*settings, endMarker);
  if (rangeEnd_ <= rangeStart_) std::swap(rangeStart_, rangeEnd_);

  reader_->SetRange(settings, rangeStart_, rangeEnd_);
  reader_->ClearChannels();
  reader_->SelectChannel(settings->channelIndex);

  SetPcapExport((settings->option3 & option3::kExportPcap) != 0);
  if (pcapExport_) startPcapExport();

  // A run stopped by the abort flag still counts as decoded.
  DecodeLine(settings);

  if (pcap_.isOpen()) pcap_.close();
  reader_.reset();
  return true;
}

// Before the first GetPluginInfo there is no global instance: nothing is
// touched and nothing is decoded.
int RunAnalysis(SettingsRecord* settings) {
  VmXBase_T1S* decoder = GlobalDecoder();
  if (!decoder) return 0;
  ItemStream& stream = decoder->MainStream();
  stream.Reset();
  SelectColumnWidths((settings->option1 & option1::kShowMacData) != 0);

  const bool decoded = decoder->RunDecode(settings);
  if (decoded && decoder->RangeStart() == decoder->RangeEnd()) return 0;
  if (stream.codes.IsEmpty() || stream.positions.IsEmpty()) return 0;

  // Finalises both arrays: the host indexes them directly until the next
  // Analysis. Arrays that cannot be mapped are not handed over as a count
  // without data.
  const uint32_t* codes = stream.codes.Data();
  const int64_t* positions = stream.positions.Data();
  if (!codes || !positions) return 0;
  settings->itemCodes = codes;
  settings->positions = positions;

  int64_t n = stream.positions.Count();
  if (!settings->callbackContext) n -= 1;
  if (n != 0 && settings->reportMappingName[0] != '\0') decoder->MakeAnalysisReport(settings);

  settings->progress = 1000;
  // The host indexes both arrays up to the count: when memory ran out, one
  // stream may have refused an element the other kept.
  return static_cast<int32_t>(std::min(stream.codes.Count(), stream.positions.Count()));
}

int RunDecodeProc(SettingsRecord* settings, ResultStore* store) {
  auto decoder = MakeBoundDecoder(store);
  return decoder->RunDecode(settings) ? 1 : 0;
}

int RunReportProc(SettingsRecord* settings, ResultStore* store) {
  auto decoder = MakeBoundDecoder(store);
  decoder->RunReport(settings);
  return 1;
}

}  // namespace lx
