#include "host/report/report_output.h"

#include <cstdio>
#include <cstring>

#include "host/error.h"
#include "host/output/output_file.h"
#include "host/report/report_model.h"
#include "host/report/report_render.h"
#include "host/report/report_source.h"
#include "platform/shared_mapping.h"

namespace lxhost {

namespace {

constexpr size_t kMappingBytesPerItem = 256;
constexpr char kOnlyErrors[] = "errors";

// --only: every row (empty) or the error rows.
bool OnlyErrors(const ReportArguments& arguments) {
  if (arguments.only.empty()) return false;
  if (arguments.only != kOnlyErrors)
    throw HostError(ErrorKind::Usage, "--only " + arguments.only + ": expected errors");
  return true;
}

DecodeDescription DescribeDecode(const std::string& title, const DecodeContext& context, const DecodeResult& result) {
  DecodeDescription d;
  d.file = title;
  const int channel = context.request.channel;
  const std::vector<std::string>& names = context.capture.ChannelNames();
  d.channel = (channel >= 0 && static_cast<size_t>(channel) < names.size() ? names[static_cast<size_t>(channel)] + " "
                                                                           : std::string()) +
              "(" + std::to_string(channel) + ")";
  d.sampleRate = result.sampleRate > 0 ? result.sampleRate : context.capture.SampleRate();
  d.rangeStart = result.rangeStart;
  d.rangeEnd = result.rangeEnd;
  d.startTimeUs = context.request.startTimeUs;
  d.counts = CountItems(result.codes, result.count);
  return d;
}

}  // namespace

ReportOutput::ReportOutput(ReportArguments arguments, std::string title, bool terminal)
    : arguments_(std::move(arguments)), title_(std::move(title)), terminal_(terminal) {
  const ReportFormat format = ParseReportFormat(arguments_.format);
  ParseReportSink(arguments_.sink);
  if (OnlyErrors(arguments_) && format == ReportFormat::Raw)
    throw HostError(ErrorKind::Usage,
                    "--only errors: the raw report is the plug-in's text as written; choose text, csv or html");
}

void ReportOutput::Prepare(DecodeContext& context) {
  lx::SettingsRecord& settings = context.session.Settings();
  settings.rowCallback = nullptr;
  if (arguments_.none) return;
  mappingName_ = ReportMappingName();
  context.request.reportMappingName = mappingName_;
  if (ParseReportSink(arguments_.sink) == ReportSink::Callback) {
    row_collector::Begin();
    settings.rowCallback = &row_collector::OnRow;
  }
}

std::string ReportOutput::ReportFromHostStore(const DecodeContext& context, const DecodeResult& result) {
  lx::SettingsRecord& settings = context.session.Settings();
  std::unique_ptr<lx::platform::SharedMapping> held;
  if (ParseReportSink(arguments_.sink) == ReportSink::Mapping) {
    bool existed = false;
    held = lx::platform::SharedMapping::Create(mappingName_, (result.count + 1) * kMappingBytesPerItem, &existed);
    if (!held) throw HostError(ErrorKind::FileOpen, "report mapping \"" + mappingName_ + "\": cannot be created");
  }
  void* context_pointer = settings.callbackContext;
  settings.callbackContext = nullptr;
  context.session.Entry().reportProc(&settings, context.session.Store().Interface());
  settings.callbackContext = context_pointer;
  return held ? ReadReportMapping(mappingName_) : row_collector::Text();
}

// After Ctrl-C the abort flag also stopped Analysis's own report at its
// first item. The items decoded before the stop are reported through
// ReportProc instead, from a copy in the host's store, without the flag.
std::string ReportOutput::ReportOfInterruptedAnalysis(const DecodeContext& context, const DecodeResult& result) {
  if (result.count == 0) return "";
  context.session.Store().Assign(result.codes, result.positions, result.count);
  lx::SettingsRecord& settings = context.session.Settings();
  const int32_t* abortFlag = settings.abortFlag;
  static const int32_t kGoOn = 0;
  settings.abortFlag = &kGoOn;
  std::string text = ReportFromHostStore(context, result);
  settings.abortFlag = abortFlag;
  return text;
}

void ReportOutput::Write(const DecodeContext& context, const DecodeResult& result) {
  if (arguments_.none) return;
  std::string text;
  // Analysis's mapping, whose text is parsed where it lies.
  std::unique_ptr<lx::platform::SharedMapping> mapping;
  if (context.request.store == DecodeStore::Host)
    text = ReportFromHostStore(context, result);
  else if (result.aborted)
    text = ReportOfInterruptedAnalysis(context, result);
  else if (ParseReportSink(arguments_.sink) == ReportSink::Callback)
    text = row_collector::Text();
  else
    mapping = lx::platform::SharedMapping::Open(mappingName_);
  EmitReport(mapping ? ReportMappingText(*mapping) : std::string_view(text), arguments_,
             DescribeDecode(title_, context, result), terminal_);
}

void EmitReport(std::string_view text, const ReportArguments& arguments, const DecodeDescription& decoded,
                bool terminal) {
  if (arguments.none) return;
  const ReportFormat format = ParseReportFormat(arguments.format);
  if (text.empty()) {
    std::fprintf(stderr, "lxhost: no report: the plug-in wrote none (no items in the decode range)\n");
    return;
  }
  const Report report = ParseReport(text, "report of " + decoded.file);
  ReportView view;
  view.sampleRate = decoded.sampleRate;
  view.onlyErrors = OnlyErrors(arguments);
  if (arguments.file.empty() || arguments.file == "-") {
    const std::string out =
        RenderReport(report, text, format, terminal && format == ReportFormat::Text, view, decoded);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
      throw HostError(ErrorKind::FileWrite, "standard output: the report could not be written");
    return;
  }
  WriteOutputFile(arguments.file, RenderReport(report, text, format, false, view, decoded), "report file");
}

}  // namespace lxhost
