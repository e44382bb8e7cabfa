// The report row builders: one pass over the decoded item stream, following
// the row marks that the line decoder put on the items, filling an open
// CReportBuffer. BuildMacReport gives the full layout (addresses, EtherType,
// IPv4 fields, payload, FCS, and a SOME/IP dissection of UDP payloads),
// BuildSymbolReport the PHY-only layout (symbols and frame bytes).
//
// The loop reads items 0 .. n - 2 of an item count n (the last item, the
// end-of-range gap, is not read). With a callback context and a main stream
// bound to the host's result store it has no bound and runs until the abort
// flag is set; over the decoder's own stream, which cannot grow while the
// report runs, it keeps the bound, so Analysis with a context cannot spin
// for ever past the last item. Progress goes from 500 to 1000 with
// the items' positions across the decode range, and only ever rises.
#pragma once

#include <cstdint>

#include "decoder/item_stream.h"
#include "frame/host_records.h"

namespace lx {

class CReportBuffer;

// What a report is made from: the decoded items and the decode range their
// positions lie in (for the progress).
struct ReportSource {
  ItemStream& items;
  int64_t rangeStart;
  int64_t rangeEnd;
};

void BuildMacReport(const ReportSource& source, CReportBuffer& report, SettingsRecord* settings);
void BuildSymbolReport(const ReportSource& source, CReportBuffer& report, SettingsRecord* settings);

}  // namespace lx
