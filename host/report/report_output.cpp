#include "host/report/report_output.h"

#include <cstdio>
#include <cstring>

#include "host/error.h"
#include "host/output/output_file.h"
#include "host/report/report_model.h"
#include "host/report/report_render.h"
#include "host/report/report_source.h"

namespace lxhost {

namespace {

constexpr uint32_t kDataLimitMax = lx::option1::kDataLimitMask;

uint32_t ApplySwitch(uint32_t word, Switch value, uint32_t bit) {
  if (value > 0) return word | bit;
  if (value < 0) return word & ~bit;
  return word;
}

uint32_t BytesPerRowCode(int bytes) {
  switch (bytes) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 2;
    default:
      throw HostError(ErrorKind::Usage, "--bytes-per-row " + std::to_string(bytes) + ": expected 8, 16 or 32");
  }
}

}  // namespace

uint32_t ApplyReportFlags(uint32_t option1, const ReportArguments& a) {
  using namespace lx::option1;
  uint32_t word = option1;
  word = ApplySwitch(word, a.showMac, kShowMacData);
  word = ApplySwitch(word, a.display5B, kDisplay5B);
  word = ApplySwitch(word, a.transportHeader, kTransportHeader);
  word = ApplySwitch(word, a.showSync, kShowSync);
  word = ApplySwitch(word, a.hideBeacon, kHideBeacon);
  word = ApplySwitch(word, a.macOnEachRow, kMacOnEachRow);
  if (a.bytesPerRow != 0) {
    word &= ~(kBytesPerRowMask << kBytesPerRowShift);
    word |= BytesPerRowCode(a.bytesPerRow) << kBytesPerRowShift;
  }
  if (a.dataFilter == 0) {
    word &= ~kDataFilter;
  } else if (a.dataFilter > 0) {
    if (static_cast<uint32_t>(a.dataFilter) > kDataLimitMax)
      throw HostError(ErrorKind::Usage, "--data-filter " + std::to_string(a.dataFilter) +
                                            ": expected a byte count from 1 to " + std::to_string(kDataLimitMax));
    word = (word & ~kDataLimitMask) | kDataFilter | static_cast<uint32_t>(a.dataFilter);
  } else if (a.dataFilter < -1) {
    throw HostError(ErrorKind::Usage, "--data-filter " + std::to_string(a.dataFilter) + ": expected 0 or more");
  }
  return word;
}

void PrepareReportSink(lx::SettingsRecord& settings, const ReportArguments& arguments) {
  std::memset(settings.reportMappingName, 0, sizeof settings.reportMappingName);
  settings.rowCallback = nullptr;
  if (arguments.none) return;
  ParseReportFormat(arguments.format);
  const std::string name = ReportMappingName();
  std::memcpy(settings.reportMappingName, name.data(), name.size());
  if (ParseReportSink(arguments.sink) == ReportSink::Callback) {
    row_collector::Begin();
    settings.rowCallback = &row_collector::OnRow;
  }
}

std::string TakeReportText(const lx::SettingsRecord& settings, const ReportArguments& arguments) {
  if (arguments.none) return std::string();
  if (ParseReportSink(arguments.sink) == ReportSink::Callback) return row_collector::Text();
  const std::string name(settings.reportMappingName, strnlen(settings.reportMappingName, lx::kReportNameSize));
  try {
    return ReadReportMapping(name);
  } catch (const HostError&) {
    return std::string();  // no items: the plug-in wrote no report
  }
}

void EmitReport(const std::string& text, const ReportArguments& arguments, const std::string& title,
                bool terminal) {
  if (arguments.none) return;
  const ReportFormat format = ParseReportFormat(arguments.format);
  const std::string origin = "report of " + title;
  if (text.empty()) {
    std::fprintf(stderr, "lxhost: no report: the decode produced no items\n");
    return;
  }
  const Report report = ParseReport(text, origin);
  if (arguments.file.empty() || arguments.file == "-") {
    const std::string out = RenderReport(report, text, format, terminal && format == ReportFormat::Text, title);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
      throw HostError(ErrorKind::FileWrite, "standard output: the report could not be written");
    return;
  }
  WriteOutputFile(arguments.file, RenderReport(report, text, format, false, title), "report file");
}

}  // namespace lxhost
