#include "host/decode/lost_parts.h"

#include <utility>

namespace lxhost {

std::string LostParts::Describe() const {
  if (!items) return "";
  if (noneHandedOver)
    return "items: the plug-in handed over none over the decode range " + std::to_string(rangeStart) + ".." +
           std::to_string(rangeEnd) +
           " (its item streams refused them for want of memory, or its item arrays could not be written out "
           "or mapped)";
  std::string text = "items: the decoded items end at position " + std::to_string(itemsEndAt) +
                     ", without the closing item at the range end " + std::to_string(rangeEnd) + ": ";
  text += refusedByHost ? "the host's result store refused " + std::to_string(refusedByHost) +
                              " elements for want of memory"
                        : "the plug-in's item streams refused items for want of memory";
  return text + "; frames and symbols are missing from the summary and the outputs";
}

DecodeRange ExpectedRange(const lx::SettingsRecord& settings) {
  const uint32_t s = lx::option1::StartMarker(settings.option1);
  const uint32_t e = lx::option1::EndMarker(settings.option1);
  DecodeRange range;
  range.start = s == 0 || s >= lx::kMarkerCount ? 0 : settings.markers[s];
  range.end = e < lx::kMarkerCount ? settings.markers[e] : 0;
  if (range.end <= range.start) std::swap(range.start, range.end);
  return range;
}

void CheckItemsWhole(const uint32_t* codes, const int64_t* positions, size_t count, const DecodeRange& range,
                     size_t refusedByHost, LostParts& lost) {
  const bool closed = count > 0 && codes && positions && codes[count - 1] == 0 && positions[count - 1] == range.end;
  if (closed && refusedByHost == 0) return;
  lost.items = true;
  lost.itemsEndAt = count > 0 && positions ? positions[count - 1] : range.start;
  lost.rangeEnd = range.end;
  lost.refusedByHost = refusedByHost;
}

void CheckItemsHandedOver(int analysisResult, const DecodeRange& range, LostParts& lost) {
  if (analysisResult > 0 || range.start == range.end) return;
  lost.items = true;
  lost.noneHandedOver = true;
  lost.rangeStart = range.start;
  lost.rangeEnd = range.end;
}

}  // namespace lxhost
