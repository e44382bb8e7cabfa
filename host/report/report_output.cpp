#include "host/report/report_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "host/error.h"
#include "host/output/output_file.h"
#include "host/report/report_render.h"
#include "host/report/report_stream.h"
#include "host/report/report_source.h"
#include "platform/shared_mapping.h"

namespace lxhost {

namespace {

constexpr char kOnlyErrors[] = "errors";

// The abort flag of a report made after the run: it goes to its last item.
constexpr int32_t kNeverAbort = 0;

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

constexpr int kMappingOpenAttempts = 4;

// No --report FILE, or "-": the report goes to standard output.
bool ToStandardOutput(const ReportArguments& arguments) { return arguments.file.empty() || arguments.file == "-"; }

// Whether Analysis writes a report over `count` items: it does not when
// there is nothing past the first item (without a callback context) or no
// item at all.
bool AnalysisReports(const lx::SettingsRecord& settings, size_t count) {
  return count > (settings.callbackContext ? 0u : 1u);
}

void SetMappingName(lx::SettingsRecord& settings, const std::string& name) {
  std::memset(settings.reportMappingName, 0, sizeof settings.reportMappingName);
  std::strncpy(settings.reportMappingName, name.c_str(), sizeof settings.reportMappingName - 1);
}

// The record ReportProc runs with: a copy of the run's, so the run's is left
// as it was, with this report's mapping name, row callback and abort flag.
// Without a callback context ReportProc reports up to the last item; with
// one it would go on until the abort flag.
lx::SettingsRecord ReportProcSettings(const lx::SettingsRecord& run, const std::string& mappingName,
                                      ReportSink sink, const int32_t* abortFlag) {
  lx::SettingsRecord settings = run;
  SetMappingName(settings, mappingName);
  settings.callbackContext = nullptr;
  settings.rowCallback = sink == ReportSink::Callback ? &row_collector::OnRow : nullptr;
  settings.abortFlag = abortFlag;
  return settings;
}

}  // namespace

ReportOutput::ReportOutput(ReportArguments arguments, std::string title, bool terminal)
    : arguments_(std::move(arguments)), title_(std::move(title)), terminal_(terminal) {
  const ReportFormat format = ParseReportFormat(arguments_.format);
  sink_ = arguments_.sink.empty() ? ReportSink::Callback : ParseReportSink(arguments_.sink);
  if (OnlyErrors(arguments_) && format == ReportFormat::Raw)
    throw HostError(ErrorKind::Usage,
                    "--only errors: the raw report is the plug-in's text as written; choose text, csv or html");
}

void ReportOutput::Prepare(DecodeContext& context) {
  lx::SettingsRecord& settings = context.session.Settings();
  settings.rowCallback = nullptr;
  if (arguments_.none) return;
  context.request.reportMappingName = ReportMappingName();
  if (sink_ == ReportSink::Callback) {
    BeginStream(context);
    ForwardRowsToStream([&settings] { return ItemSpan{settings.itemCodes, settings.positions, 0}; });
    settings.rowCallback = &row_collector::OnRow;
  }
}

// The row collector must not forward to a stream that is gone.
ReportOutput::~ReportOutput() { row_collector::Begin(); }

void ReportOutput::BeginStream(const DecodeContext& context) {
  row_collector::Begin();
  stream_.reset();
  file_.reset();
  ReportStreamSettings settings;
  settings.format = ParseReportFormat(arguments_.format);
  settings.color = terminal_ && settings.format == ReportFormat::Text && ToStandardOutput(arguments_);
  settings.view.sampleRate = context.capture.SampleRate();
  settings.view.onlyErrors = OnlyErrors(arguments_);
  settings.spillDirectory = context.request.hostDirectory;
  settings.origin = "report of " + title_;
  stream_ = std::make_unique<ReportStream>(settings, [this](std::string_view bytes) { WriteBytes(bytes); });
}

void ReportOutput::ForwardRowsToStream(ReportedItemPages::ItemArrays arrays) {
  itemPages_ = std::make_unique<ReportedItemPages>(std::move(arrays));
  row_collector::Begin([stream = stream_.get(), pages = itemPages_.get()](std::string_view text) {
    stream->Feed(text);
    pages->LineCame(text);
  });
}

void ReportOutput::WriteBytes(std::string_view bytes) {
  if (ToStandardOutput(arguments_)) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
      throw HostError(ErrorKind::FileWrite, "standard output: the report could not be written");
    return;
  }
  if (!file_) file_ = std::make_unique<OutputFile>(arguments_.file, "report file");
  file_->Write(bytes);
}

void ReportOutput::StreamReportProc(const DecodeContext& context, const int32_t* abortFlag) {
  BeginStream(context);
  HostResultStore& store = context.session.Store();
  const ItemSpan items{store.Codes().data(), store.Positions().data(), 0};
  ForwardRowsToStream([items] { return items; });
  lx::SettingsRecord settings =
      ReportProcSettings(context.session.Settings(), ReportMappingName(), ReportSink::Callback, abortFlag);
  context.session.Entry().reportProc(&settings, context.session.Store().Interface());
}

// ReportProc's decoder closes its handle of the mapping before the call
// returns, which removes the mapping. The host therefore opens the mapping
// while the report runs: from the store's read callbacks, which the report
// builder calls once it has made the mapping. Nothing is thrown into the
// plug-in; a mapping that is not this run's is reported after the call.
// The builder reads the count once before it makes the mapping and once
// after, so a few attempts find it; when the plug-in made none, the reads
// of every item do not each ask the system again.
std::optional<std::string> ReportOutput::ReportProcText(const DecodeContext& context, size_t count,
                                                        ReportSink sink, const int32_t* abortFlag) {
  HostResultStore& store = context.session.Store();
  const std::string name = ReportMappingName();
  lx::SettingsRecord settings = ReportProcSettings(context.session.Settings(), name, sink, abortFlag);
  std::unique_ptr<lx::platform::SharedMapping> held;
  std::exception_ptr failure;
  int attempts = 0;
  if (sink == ReportSink::Callback) {
    row_collector::Begin();
  } else {
    store.SetReadHook([&] {
      if (held || failure || attempts >= kMappingOpenAttempts) return;
      ++attempts;
      try {
        held = OpenOwnReportMapping(name, count);
      } catch (...) {
        failure = std::current_exception();
      }
    });
  }
  context.session.Entry().reportProc(&settings, store.Interface());
  store.SetReadHook(nullptr);
  if (failure) std::rethrow_exception(failure);
  if (sink == ReportSink::Callback) return row_collector::TakeText();
  if (!held) return std::nullopt;
  const std::string_view text = ReportMappingText(*held);
  if (!ReportMayBeCut(held->Size(), text.size())) return std::string(text);
  return WholeReport(text, held->Size(), *ReportProcText(context, count, ReportSink::Callback, abortFlag));
}

// A mapping's text that leaves less room than a row may need was perhaps
// stopped early: the report through the row callback, which has no such
// bound, tells. The mapping's text stands unless the callback gave more
// lines.
std::string ReportOutput::WholeReport(std::string_view mappingText, size_t mappingSize, std::string callbackText) {
  const auto lines = [](std::string_view text) { return std::count(text.begin(), text.end(), '\n'); };
  const auto missing = lines(callbackText) - lines(mappingText);
  if (missing <= 0) return std::string(mappingText);
  std::fprintf(stderr,
               "lxhost: report mapping in %s: full at %zu bytes, %lld rows did not fit; the report comes through "
               "the row callback instead (--report-sink callback avoids %s)\n",
               kSharedMemoryDirectory, mappingSize, static_cast<long long>(missing), kSharedMemoryDirectory);
  return callbackText;
}

// A report through ReportProc from the run's items, through the sink asked
// for; when the mapping cannot be made, through the row callback, said so.
std::string ReportOutput::ReportFromItems(const DecodeContext& context, size_t count, const int32_t* abortFlag) {
  std::optional<std::string> text = ReportProcText(context, count, sink_, abortFlag);
  if (!text) {
    FallBackToCallback(count);
    text = ReportProcText(context, count, ReportSink::Callback, abortFlag);
  }
  return *text;
}

void ReportOutput::FallBackToCallback(size_t count) {
  const std::string why = WhyNoReportMapping(count);
  std::fprintf(stderr,
               "lxhost: report mapping in %s: cannot be made (%s); the report comes through the row callback "
               "instead (--report-sink callback avoids %s)\n",
               kSharedMemoryDirectory, why.empty() ? "the plug-in could not make it" : why.c_str(),
               kSharedMemoryDirectory);
}

// After a signal the abort flag also stopped Analysis's own report at its
// first item. The items decoded before the stop are reported through
// ReportProc instead, from a copy in the host's store, without the flag.
// The same copy serves, through the row callback, when Analysis's mapping
// could not be made or was full.
std::string ReportOutput::ReportFromAnalysisItems(const DecodeContext& context, const DecodeResult& result,
                                                  bool throughCallback) {
  if (result.count == 0) return "";
  context.session.Store().Assign(result.codes, result.positions, result.count);
  if (throughCallback) return *ReportProcText(context, result.count, ReportSink::Callback, &kNeverAbort);
  return ReportFromItems(context, result.count, &kNeverAbort);
}

// The callback sink's report, rendered while it came. With --store host the
// plug-in wrote none during the run; after a signal Analysis's own report
// stopped at its first item: either way ReportProc reports the items into a
// new stream.
void ReportOutput::StreamAfterRun(const DecodeContext& context, const DecodeResult& result) {
  if (context.request.store == DecodeStore::Host) {
    StreamReportProc(context, context.session.Settings().abortFlag);
  } else if (result.aborted && result.count == 0) {
    BeginStream(context);  // an empty report
  } else if (result.aborted) {
    context.session.Store().Assign(result.codes, result.positions, result.count);
    StreamReportProc(context, &kNeverAbort);
  }
}

void ReportOutput::WriteStream(const DecodeContext& context, const DecodeResult& result) {
  row_collector::Begin();
  const std::unique_ptr<ReportStream> stream = std::move(stream_);
  // A run that lost its items says so in its own line, not as a decode
  // range without items.
  if (stream->Empty()) {
    if (!context.lost.items)
      std::fprintf(stderr, "lxhost: no report: the plug-in wrote none (no items in the decode range)\n");
    return;
  }
  stream->Finish(DescribeDecode(title_, context, result));
  if (file_) {
    file_->Commit();
    file_.reset();
  } else if (std::fflush(stdout) != 0) {
    throw HostError(ErrorKind::FileWrite, "standard output: the report could not be written");
  }
}

void ReportOutput::Write(const DecodeContext& context, const DecodeResult& result) {
  if (arguments_.none) return;
  if (sink_ == ReportSink::Callback) {
    StreamAfterRun(context, result);
    WriteStream(context, result);
    return;
  }
  std::string text;
  // Analysis's mapping, whose text is parsed where it lies.
  std::unique_ptr<lx::platform::SharedMapping> mapping;
  if (context.request.store == DecodeStore::Host) {
    text = ReportFromItems(context, result.count, context.session.Settings().abortFlag);
  } else if (result.aborted) {
    text = ReportFromAnalysisItems(context, result, false);
  } else {
    mapping = OpenOwnReportMapping(context.request.reportMappingName, result.count);
    if (mapping && ReportMayBeCut(mapping->Size(), ReportMappingText(*mapping).size())) {
      text = WholeReport(ReportMappingText(*mapping), mapping->Size(), ReportFromAnalysisItems(context, result, true));
      mapping.reset();
    } else if (!mapping && AnalysisReports(context.session.Settings(), result.count)) {
      FallBackToCallback(result.count);
      text = ReportFromAnalysisItems(context, result, true);
    }
  }
  BeginStream(context);
  stream_->Feed(mapping ? ReportMappingText(*mapping) : std::string_view(text));
  mapping.reset();
  text = std::string();
  WriteStream(context, result);
}

}  // namespace lxhost
