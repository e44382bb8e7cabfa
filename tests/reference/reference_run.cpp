#include "tests/reference/reference_run.h"

#include <algorithm>

namespace lx::reference {

namespace {

int64_t MarkerPosition(const SettingsRecord& settings, uint32_t index) {
  return index < static_cast<uint32_t>(kMarkerCount) ? settings.markers[index] : 0;
}

// The reader's searches from `start`. Each reports the start of the first
// run whose level differs from the last one reported (at first: low), or
// the start of the last run when the data ends first; a search that begins
// at or after `end` finds nothing. The run found may begin after `end`.
std::vector<int64_t> ReaderEdges(const LevelFetch& fetch, int64_t start, int64_t end) {
  std::vector<int64_t> edges;
  bool reported = false;
  int64_t scan = start;
  while (scan < end) {
    int64_t runStart = scan;
    bool level = false;
    int64_t next = fetch(runStart, &level);
    while (next != -1 && level == reported) {
      runStart = next;
      next = fetch(runStart, &level);
    }
    reported = level;
    edges.push_back(runStart);
    if (next == -1) break;
    scan = next;
  }
  return edges;
}

}  // namespace

LineInput PrepareLine(const SettingsRecord& settings, const LevelFetch& fetch) {
  LineInput input;
  LineSettings& line = input.settings;
  line.sampleRate = settings.sampleRate;
  line.option1 = settings.option1;
  line.option3 = settings.option3;
  const uint32_t startMarker = option1::StartMarker(settings.option1);
  line.rangeStart = startMarker == 0 ? 0 : MarkerPosition(settings, startMarker);
  line.rangeEnd = MarkerPosition(settings, option1::EndMarker(settings.option1));
  if (line.rangeEnd <= line.rangeStart) std::swap(line.rangeStart, line.rangeEnd);

  line.readerStart = std::max(line.rangeStart, settings.dataStart);
  const int64_t dataEnd = settings.dataEnd != 0 ? settings.dataEnd : settings.markers[0];
  const int64_t readerEnd = std::min(line.rangeEnd, dataEnd);
  input.edges = ReaderEdges(fetch, line.readerStart, readerEnd);
  return input;
}

std::vector<Item> DecodeCapture(const SettingsRecord& settings, const LevelFetch& fetch) {
  const LineInput input = PrepareLine(settings, fetch);
  return DecodeLine(input.settings, input.edges);
}

}  // namespace lx::reference
