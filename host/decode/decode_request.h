// What one `lxhost decode` run asks of the plug-in: the entry point, the
// channel, the markers, the data window and the option words. The command
// line fills it; outputs may adjust it before the run (DecodeOutput).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "frame/host_records.h"

namespace lxhost {

enum class DecodeStore {
  Plugin,  // Analysis: the plug-in keeps the items and hands over its arrays
  Host,    // DecodeProc: the items go into the host's result store
};

struct DecodeRequest {
  DecodeStore store = DecodeStore::Plugin;
  int channel = 0;
  // Marker positions (tail, trigger, cursors A..E); unset: the buffer tail is
  // the capture's end, the others 0.
  std::array<std::optional<int64_t>, lx::kMarkerCount> markers{};
  // Through the context fetch callback (the plug-in reads with cTrWaveLive)
  // or the plain one (cTrWave).
  bool withContext = true;
  uint32_t option1 = lx::defaults::kOption1;
  uint32_t option2 = lx::defaults::kOption2;
  uint32_t option3 = lx::defaults::kOption3;
  // Name of the shared mapping that Analysis writes its report to; empty:
  // no report.
  std::string reportMappingName;
  // The host directory announced through SetMsgInfo 0 (spill files, and
  // PCAP files of "Export as PCAP").
  std::string hostDirectory;
  bool showProgress = false;
  // Capture start time (microseconds since 1970-01-01 UTC) announced through
  // SetMsgInfo 12, so that packet times are the capture's times.
  std::optional<uint64_t> startTimeUs;
};

}  // namespace lxhost
