#include "host/cli/report_options.h"

#include <CLI/CLI.hpp>

namespace lxhost {

void AddReportOptions(CLI::App& command, ReportArguments& a) {
  auto* group = command.add_option_group("report", "The packet report");
  group->add_option("--report", a.file, "Write the packet report to FILE (default: standard output)");
  group->add_option("--report-format", a.format,
                    "text (an aligned table, coloured on a terminal), csv (RFC 4180), html (a standalone "
                    "page with each cell's colours) or raw (the plug-in's text)")
      ->check(CLI::IsMember({"text", "csv", "html", "raw"}))
      ->capture_default_str();
  group->add_option("--report-sink", a.sink,
                    "callback (the default): receive the report's lines through the row callback and "
                    "write them as they come; mapping: read the report from the plug-in's named shared "
                    "mapping, which holds 256 bytes of /dev/shm per item (about 320 MB per second of a "
                    "loaded bus)")
      ->check(CLI::IsMember({"mapping", "callback"}));
  group->add_option("--only", a.only,
                    "errors: only the rows of PHY errors (ESDERR, ESDBRS, ESDJAB, NIT), bad FCS and "
                    "code-group errors, with the DATA rows of their frames (text, csv and html)")
      ->check(CLI::IsMember({"errors"}));
  group->add_flag("--no-report", a.none, "Write no report");
}

}  // namespace lxhost
