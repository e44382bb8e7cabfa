#include "host/cli/report_options.h"

#include <CLI/CLI.hpp>

namespace lxhost {

void AddReportOptions(CLI::App& command, ReportArguments& a) {
  const char* group = "Report";
  command.add_option("--report", a.file, "Write the packet report to FILE (default: a text table on standard output)")
      ->group(group);
  command.add_option("--format", a.format, "Report format: text, csv, html or raw")
      ->check(CLI::IsMember({"text", "csv", "html", "raw"}))
      ->group(group);
  command.add_option("--report-sink", a.sink, "How the report arrives: mapping (named shared mapping) or callback")
      ->check(CLI::IsMember({"mapping", "callback"}))
      ->group(group);
  command.add_flag("--no-report", a.none, "Write no report")->group(group);
  command.add_flag("--show-mac,!--phy-only", a.showMac, "Full report with MAC, IPv4 and SOME/IP columns, or the PHY-only report")
      ->group(group);
  command.add_flag("--5b-codes,!--no-5b-codes", a.display5B, "Show the 5B code group of each symbol")->group(group);
  command.add_flag("--transport-header,!--no-transport-header", a.transportHeader,
                   "Show the IPv4 and UDP headers with the transport data")
      ->group(group);
  command.add_flag("--show-sync,!--no-show-sync", a.showSync, "Show SYNC_COMMIT and SSD rows")->group(group);
  command.add_flag("--hide-beacon,!--show-beacon", a.hideBeacon, "Leave BEACON rows out of the full report")
      ->group(group);
  command.add_flag("--mac-each-row,!--no-mac-each-row", a.macOnEachRow,
                   "Repeat the MAC and IPv4 columns on every row of a frame")
      ->group(group);
  command.add_option("--bytes-per-row", a.bytesPerRow, "Data bytes per report row: 8, 16 or 32")
      ->check(CLI::IsMember({8, 16, 32}))
      ->group(group);
  command.add_option("--data-filter", a.dataFilter, "Show at most N payload bytes of a frame (0: all)")
      ->check(CLI::Range(0, 2047))
      ->group(group);
}

}  // namespace lxhost
