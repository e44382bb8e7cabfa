// The item arrays' pages behind Analysis's own report. Analysis hands the
// arrays over (for a long run, its spill files mapped shared) and then
// writes its report from them, front to back; every page it reads would
// stay in this process's resident memory, 12 bytes per item, until the
// run ends. The row callback sees each row's clock, so the pages of the
// items before it can be given back as the report goes: reading them
// again maps them again from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "host/decode/item_walk.h"

namespace lxhost {

// The clock of a report row line ("|@" colours "|@" clock "," cells); none
// for the header line or a line of another shape.
std::optional<int64_t> ReportRowClock(std::string_view line);

class ReportedItemPages {
 public:
  // Where the arrays are, asked when the first row comes (Analysis sets the
  // settings record's item arrays just before its report begins); their
  // count is not used.
  using ItemArrays = std::function<ItemSpan()>;
  explicit ReportedItemPages(ItemArrays arrays, size_t itemsPerRelease = kItemsPerRelease);

  // A line of the report came from the row callback.
  void LineCame(std::string_view line);

 private:
  void Attach();

  ItemArrays arrays_;
  size_t itemsPerRelease_;
  bool attached_ = false;
  const int64_t* positions_ = nullptr;
  size_t mappedItems_ = 0;  // items that lie in both arrays' mappings
  size_t passed_ = 0;       // items before the last row's clock
  std::optional<ItemWalk> walk_;
};

}  // namespace lxhost
