// What lxhost does with the packet report around an Analysis run: the
// report option bits of the command line, the sink (named mapping or row
// callback) set up in the settings record before the run, and the report
// read, rendered and written afterwards.
//
//   ReportArguments report;                 // filled by AddReportOptions
//   settings.option1 = ApplyReportFlags(settings.option1, report);
//   PrepareReportSink(settings, report);
//   ... Analysis ...
//   EmitReport(TakeReportText(settings, report), report, "capture.vcd", isatty(1));
#pragma once

#include <cstdint>
#include <string>

#include "frame/host_records.h"

namespace lxhost {

// A switch of the command line: 0 leaves the settings file's choice,
// above 0 sets the bit, below 0 clears it.
using Switch = int;

struct ReportArguments {
  std::string file;               // --report FILE; empty: the text table on standard output
  std::string format = "text";    // --format text|csv|html|raw
  std::string sink = "mapping";   // --report-sink mapping|callback
  bool none = false;              // --no-report
  Switch showMac = 0;             // bit 18, --show-mac / --phy-only
  Switch display5B = 0;           // bit 19, --5b-codes
  Switch transportHeader = 0;     // bit 17, --transport-header
  Switch showSync = 0;            // bit 16, --show-sync
  Switch hideBeacon = 0;          // bit 15, --hide-beacon
  Switch macOnEachRow = 0;        // bit 14, --mac-each-row
  int bytesPerRow = 0;            // bits 11-12, --bytes-per-row 8|16|32; 0: unchanged
  int dataFilter = -1;            // bit 13 and bits 0-10, --data-filter N (0: off); -1: unchanged
};

// Option word 1 with the report flags applied. Throws HostError (Usage) for
// a value out of range.
uint32_t ApplyReportFlags(uint32_t option1, const ReportArguments& arguments);

// Before Analysis: the report mapping name (Analysis reports only when it
// is set) and, for the callback sink, the row callback, which the plug-in
// then prefers to the mapping. With --no-report both stay empty.
void PrepareReportSink(lx::SettingsRecord& settings, const ReportArguments& arguments);

// After Analysis: the report text as the plug-in wrote it. Empty when the
// plug-in wrote none (no items, or --no-report).
std::string TakeReportText(const lx::SettingsRecord& settings, const ReportArguments& arguments);

// Parses and renders the text, and writes it to the report file, or the
// text table to standard output (coloured when `terminal`). Throws
// HostError for a malformed report or a file that cannot be written.
void EmitReport(const std::string& text, const ReportArguments& arguments, const std::string& title,
                bool terminal);

}  // namespace lxhost
