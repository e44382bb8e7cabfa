// Waveform labels as a host makes them: DataConv once per group of items
// that begin at one sample position (group mode), and the labels as CSV.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/decode/item_walk.h"
#include "host/plugin/host_session.h"

namespace lxhost {

// A span over two vectors; throws HostError when their lengths differ.
ItemSpan SpanOf(const std::vector<uint32_t>& codes, const std::vector<int64_t>& positions);

struct WaveformLabel {
  int64_t position = 0;    // where the group's items begin
  int64_t end = 0;         // where the next group begins (the group lasts until then)
  size_t firstItem = 0;    // index of the group's first item
  size_t itemCount = 0;
  std::string text;        // as the session's device flags ask
  std::string shortText;   // with the short-label flag set
  uint32_t textColor = 0;        // 0x00BBGGRR
  uint32_t backgroundColor = 0;  // 0x00BBGGRR
};

// Calls DataConv for every group of items at one position on a copy of the
// session's settings record with group mode set. Groups that get no label
// (gaps) are left out; they still end the label before them. The last group
// ends at its own position. Each label goes to `take` as soon as the next
// group begins, in order; the walk over the items gives back their pages
// behind it (ItemWalk). The short text, a second DataConv call per group,
// is asked for only `withShortText` (it stays empty otherwise).
void ForEachLabel(HostSession& session, const ItemSpan& items, bool withShortText,
                  const std::function<void(const WaveformLabel&)>& take);
// The labels of ForEachLabel, all of them, with their short texts.
std::vector<WaveformLabel> MakeLabels(HostSession& session, const ItemSpan& items);
std::vector<WaveformLabel> MakeLabels(HostSession& session, const std::vector<uint32_t>& codes,
                                      const std::vector<int64_t>& positions);

// The labels as CSV: a header line, then one row per label: position,
// time_s (seconds from the capture start, to the picosecond), text,
// text_color and background_color as #RRGGBB.
inline constexpr char kLabelsCsvHeader[] = "position,time_s,text,text_color,background_color\n";
std::string LabelCsvRow(const WaveformLabel& label, int64_t sampleRate);
std::string LabelsCsv(const std::vector<WaveformLabel>& labels, int64_t sampleRate);

// Writes LabelsCsv to `path` ("-": standard output). Throws HostError.
void WriteLabels(const std::string& path, const std::vector<WaveformLabel>& labels,
                 int64_t sampleRate);

// "#RRGGBB" of a 0x00BBGGRR colour value.
std::string HtmlColor(uint32_t color);

}  // namespace lxhost
