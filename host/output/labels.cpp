#include "host/output/labels.h"

#include <cinttypes>
#include <cstdio>

#include "decoder/sample_period.h"
#include "host/error.h"
#include "host/output/output_file.h"

namespace lxhost {

namespace {

constexpr int kLabelTextSize = 256;

struct LabelResult {
  bool produced = false;
  std::string text;
  uint32_t textColor = 0;
  uint32_t backgroundColor = 0;
};

// One DataConv call in group mode: the counted group, then the colours that
// the plug-in wrote into the record.
LabelResult ConvertGroup(const EntryPoints& entry, lx::SettingsRecord& record,
                         std::vector<uint32_t>& counted) {
  char text[kLabelTextSize] = {};
  LabelResult result;
  result.produced = entry.dataConv(&record, reinterpret_cast<intptr_t>(counted.data()), text,
                                   kLabelTextSize) == 1;
  if (!result.produced) return result;
  text[kLabelTextSize - 1] = '\0';
  result.text = text;
  result.textColor = record.labelTextColor;
  result.backgroundColor = record.labelBackgroundColor;
  return result;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Seconds with twelve decimals, exact: the position in picoseconds.
std::string SecondsText(int64_t position, int64_t sampleRate) {
  if (sampleRate <= 0) return "";
  const __int128 ps = static_cast<__int128>(position) * lx::kPicosecondsPerSecond / sampleRate;
  const bool negative = ps < 0;
  const unsigned __int128 magnitude = static_cast<unsigned __int128>(negative ? -ps : ps);
  char text[64];
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%012" PRIu64, negative ? "-" : "",
                static_cast<uint64_t>(magnitude / lx::kPicosecondsPerSecond),
                static_cast<uint64_t>(magnitude % lx::kPicosecondsPerSecond));
  return text;
}

}  // namespace

std::string HtmlColor(uint32_t color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                (color >> 16) & 0xFF);
  return text;
}

ItemSpan SpanOf(const std::vector<uint32_t>& codes, const std::vector<int64_t>& positions) {
  if (codes.size() != positions.size())
    throw HostError(ErrorKind::Capture, "item streams differ in length: " +
                                            std::to_string(codes.size()) + " codes, " +
                                            std::to_string(positions.size()) + " positions");
  return {codes.data(), positions.data(), codes.size()};
}

void ForEachLabel(HostSession& session, const ItemSpan& items, bool withShortText,
                  const std::function<void(const WaveformLabel&)>& take) {
  lx::SettingsRecord record = session.Settings();
  record.deviceFlags |= lx::device_flag::kGroupMode;
  lx::SettingsRecord shortRecord = record;
  shortRecord.deviceFlags |= lx::device_flag::kShortLabels;

  ItemWalk walk(items);
  WaveformLabel label;
  std::vector<uint32_t> counted;
  const size_t n = items.count;
  for (size_t first = 0; first < n;) {
    size_t next = first;
    while (next < n && items.positions[next] == items.positions[first]) ++next;
    counted.assign(1, static_cast<uint32_t>(next - first));
    counted.insert(counted.end(), items.codes + first, items.codes + next);
    const LabelResult full = ConvertGroup(session.Entry(), record, counted);
    if (full.produced) {
      label.position = items.positions[first];
      label.end = next < n ? items.positions[next] : items.positions[first];
      label.firstItem = first;
      label.itemCount = next - first;
      label.text = full.text;
      label.textColor = full.textColor;
      label.backgroundColor = full.backgroundColor;
      if (withShortText) {
        const LabelResult brief = ConvertGroup(session.Entry(), shortRecord, counted);
        label.shortText = brief.produced ? brief.text : full.text;
      }
      take(label);
    }
    first = next;
    walk.Passed(first);
  }
}

std::vector<WaveformLabel> MakeLabels(HostSession& session, const ItemSpan& items) {
  std::vector<WaveformLabel> labels;
  ForEachLabel(session, items, true, [&labels](const WaveformLabel& label) { labels.push_back(label); });
  return labels;
}

std::vector<WaveformLabel> MakeLabels(HostSession& session, const std::vector<uint32_t>& codes,
                                      const std::vector<int64_t>& positions) {
  return MakeLabels(session, SpanOf(codes, positions));
}

std::string LabelCsvRow(const WaveformLabel& label, int64_t sampleRate) {
  return std::to_string(label.position) + ',' + SecondsText(label.position, sampleRate) + ',' +
         CsvField(label.text) + ',' + HtmlColor(label.textColor) + ',' + HtmlColor(label.backgroundColor) +
         '\n';
}

std::string LabelsCsv(const std::vector<WaveformLabel>& labels, int64_t sampleRate) {
  std::string csv = kLabelsCsvHeader;
  for (const WaveformLabel& label : labels) csv += LabelCsvRow(label, sampleRate);
  return csv;
}

void WriteLabels(const std::string& path, const std::vector<WaveformLabel>& labels,
                 int64_t sampleRate) {
  WriteOutputFile(path, LabelsCsv(labels, sampleRate), "labels file");
}

}  // namespace lxhost
