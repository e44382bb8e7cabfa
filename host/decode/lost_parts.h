// What a decode run lost: items that the plug-in's or the host's item
// streams refused (no memory left). A run that lost anything says what in
// its summary and ends with the lost-data status; what was kept is still
// written. (A report that may have been cut by a full mapping is fetched
// again through the row callback, so it loses nothing.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/host_records.h"

namespace lxhost {

struct LostParts {
  // Items: the stream ends at `itemsEndAt` instead of `rangeEnd` with the
  // closing gap item.
  bool items = false;
  int64_t itemsEndAt = 0;
  int64_t rangeStart = 0;
  int64_t rangeEnd = 0;
  size_t refusedByHost = 0;  // elements the host's result store refused
  // Analysis handed over no items although the range is not empty.
  bool noneHandedOver = false;

  bool Any() const { return items; }
  // "items: the decoded items end at position 4200, before the range end
  // 99000: ..."; empty when nothing was lost.
  std::string Describe() const;
};

// The decode range that the plug-in computes from option word 1 and the
// marker positions: the start and end markers, exchanged when the end does
// not lie after the start.
struct DecodeRange {
  int64_t start = 0;
  int64_t end = 0;
};
DecodeRange ExpectedRange(const lx::SettingsRecord& settings);

// Whether the items of a run that was not stopped are whole: a finished
// line decoder ends its items with (range end, 0), which a stream that
// refused items does not reach. Records what was lost in `lost`.
void CheckItemsWhole(const uint32_t* codes, const int64_t* positions, size_t count, const DecodeRange& range,
                     size_t refusedByHost, LostParts& lost);
// Analysis, which always has the item at the range start to give, gave no
// items over a range that is not empty: also when a signal stopped it.
void CheckItemsHandedOver(int analysisResult, const DecodeRange& range, LostParts& lost);

}  // namespace lxhost
