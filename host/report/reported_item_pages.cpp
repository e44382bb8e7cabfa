#include "host/report/reported_item_pages.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "host/decode/shared_pages.h"

namespace lxhost {

namespace {
constexpr std::string_view kCellMark = "|@";
}  // namespace

std::optional<int64_t> ReportRowClock(std::string_view line) {
  if (line.substr(0, kCellMark.size()) != kCellMark) return std::nullopt;
  const size_t clockMark = line.find(kCellMark, kCellMark.size());
  if (clockMark == std::string_view::npos) return std::nullopt;
  const char* first = line.data() + clockMark + kCellMark.size();
  int64_t clock = 0;
  const auto [end, error] = std::from_chars(first, line.data() + line.size(), clock);
  if (error != std::errc() || end == first) return std::nullopt;
  return clock;
}

ReportedItemPages::ReportedItemPages(ItemArrays arrays, size_t itemsPerRelease)
    : arrays_(std::move(arrays)), itemsPerRelease_(itemsPerRelease) {}

// Only arrays that are shared mappings are walked: the items of a short
// run lie in memory, whose pages must not be dropped. The mappings bound
// the walk, since the item count comes only when Analysis returns.
void ReportedItemPages::Attach() {
  attached_ = true;
  ItemSpan items = arrays_();
  positions_ = items.positions;
  const size_t positionBytes = SharedMappingBytesFrom(items.positions);
  const size_t codeBytes = SharedMappingBytesFrom(items.codes);
  mappedItems_ = std::min(positionBytes / sizeof(int64_t), codeBytes / sizeof(uint32_t));
  if (mappedItems_ == 0) return;
  items.count = mappedItems_;
  walk_.emplace(items, itemsPerRelease_);
}

// Rows come in clock order, each at an item's position: the items before
// the row's clock are behind the report (a frame's row may still look at
// its own items, which the walk keeps).
void ReportedItemPages::LineCame(std::string_view line) {
  const std::optional<int64_t> clock = ReportRowClock(line);
  if (!clock) return;
  if (!attached_) Attach();
  if (!walk_) return;
  while (passed_ < mappedItems_ && positions_[passed_] < *clock) ++passed_;
  walk_->Passed(passed_ > itemsPerRelease_ ? passed_ - itemsPerRelease_ : 0);
}

}  // namespace lxhost
