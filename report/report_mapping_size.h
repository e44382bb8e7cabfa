// The size of the named mapping that a report is written to, from the
// highest item index of the report (0 when it has no items). The plug-in
// asks for the full size first and for the small one when the full one
// cannot be made; a host that opens the mapping by name checks that its
// size is one of the two.
#pragma once

#include <cstdint>

namespace lx {

struct ReportMappingSizing {
  int64_t bytesPerItem;
  int64_t itemsAfterHighest;  // items counted beyond the highest index
};

constexpr ReportMappingSizing kFullReportMapping{256, 2};
constexpr ReportMappingSizing kSmallReportMapping{64, 8};

// The largest size asked for: it stays a positive 32-bit value for any
// item count.
constexpr uint32_t kMaxReportMappingSize = 0x7FFFFF00u;

constexpr uint32_t ReportMappingSize(int32_t highestItem, const ReportMappingSizing& sizing) {
  const int64_t items = (highestItem < 0 ? 0 : highestItem) + sizing.itemsAfterHighest;
  const int64_t bytes = items * sizing.bytesPerItem;
  return bytes > kMaxReportMappingSize ? kMaxReportMappingSize : static_cast<uint32_t>(bytes);
}

}  // namespace lx
