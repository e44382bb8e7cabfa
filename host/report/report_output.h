// The packet report of an `lxhost decode` run, as one of the run's outputs:
// before the run it names the report mapping (Analysis reports only when a
// name is set) and, for the callback sink, sets the row callback, which the
// plug-in then prefers to the mapping and which renders the report while
// the run goes on; after the run it ends the view asked for, or, for the
// mapping, renders the mapping's text.
//
// With --store host (DecodeProc) the plug-in writes no report of its own:
// the output then asks for one with ReportProc over the host's store, with
// the callback context cleared (with a context ReportProc reports until the
// abort flag), and for the mapping sink opens the mapping while the call
// runs, since ReportProc's decoder closes its own handle before it returns.
//
// Without --report-sink the report takes the row callback: its rows are
// rendered and written as they come (report_stream.h), so the report costs
// no memory, only the spill file of the text table or HTML page in the
// run's host directory, whatever the capture's length. The mapping, which
// --report-sink mapping asks for, is reserved by the plug-in at 256 bytes
// per item in /dev/shm, which is memory (320 MB per second of a loaded bus);
// its text goes through the same rendering. Both sinks give the same
// report.
//
// Every report gets a fresh unpredictable mapping name, and a mapping is
// read only when it is this run's (this user's, private, of the size the
// plug-in gives the report). When the plug-in cannot make the mapping
// (/dev/shm full or read-only) the report comes through the row callback
// instead, with a line that says so; so it does when the text nearly fills
// the mapping and the row callback shows that the plug-in stopped the
// report there for want of room.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/decode/decode_run.h"
#include "host/report/decode_description.h"
#include "host/report/report_source.h"
#include "host/report/reported_item_pages.h"
#include "host/report/report_stream.h"

namespace lxhost {

struct ReportArguments {
  std::string file;                // --report FILE; empty or "-": standard output
  std::string format = "text";     // --report-format text|csv|html|raw
  std::string sink;                // --report-sink mapping|callback; empty: callback
  std::string only;                // --only errors; empty: every row
  bool none = false;               // --no-report
};

class OutputFile;

class ReportOutput : public DecodeOutput {
 public:
  // `title` names the capture in the HTML page; `terminal`: standard output
  // is a terminal, so the text table gets the report's colours. Throws
  // HostError (Usage) for a format, sink or --only it does not know, and for
  // --only with the raw format, which is the plug-in's text as written.
  ReportOutput(ReportArguments arguments, std::string title, bool terminal);
  ~ReportOutput() override;

  void Prepare(DecodeContext& context) override;
  void Write(const DecodeContext& context, const DecodeResult& result) override;

 private:
  // ReportProc's text through `sink`; nullopt when the mapping sink got no
  // mapping.
  std::optional<std::string> ReportProcText(const DecodeContext& context, size_t count, ReportSink sink,
                                            const int32_t* abortFlag);
  std::string ReportFromItems(const DecodeContext& context, size_t count, const int32_t* abortFlag);
  std::string ReportFromAnalysisItems(const DecodeContext& context, const DecodeResult& result,
                                      bool throughCallback);
  void FallBackToCallback(size_t count);
  std::string WholeReport(std::string_view mappingText, size_t mappingSize, std::string callbackText);
  // A new stream for the report; the report of an earlier stream is
  // dropped unwritten.
  void BeginStream(const DecodeContext& context);
  // The row callback's lines go into the stream; the pages of the item
  // arrays that the report reads are given back behind its rows.
  void ForwardRowsToStream(ReportedItemPages::ItemArrays arrays);
  // ReportProc's report through the row callback into the stream.
  void StreamReportProc(const DecodeContext& context, const int32_t* abortFlag);
  void StreamAfterRun(const DecodeContext& context, const DecodeResult& result);
  // Ends the stream's report and puts it in place.
  void WriteStream(const DecodeContext& context, const DecodeResult& result);
  void WriteBytes(std::string_view bytes);

  ReportArguments arguments_;
  std::string title_;
  bool terminal_;
  ReportSink sink_ = ReportSink::Callback;
  std::unique_ptr<ReportStream> stream_;
  std::unique_ptr<ReportedItemPages> itemPages_;
  std::unique_ptr<OutputFile> file_;  // opened with the report's first bytes
};


}  // namespace lxhost
