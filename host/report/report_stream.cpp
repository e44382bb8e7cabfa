#include "host/output/chunked_text.h"
#include "host/report/report_stream.h"

#include <utility>

#include "host/report/report_csv.h"
#include "host/report/report_html.h"
#include "host/report/report_text_table.h"

namespace lxhost {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The raw view: the plug-in's text as written.
class RawWriter : public ReportWriter {
 public:
  explicit RawWriter(ReportBytes out) : out_(std::move(out)) {}
  void Header(const Report&) override {}
  void Shown(const ReportRow&, size_t, RowError) override {}
  void Finish(size_t, const DecodeDescription&) override { out_.Flush(); }
  void Text(std::string_view text) override {
    out_.Text().append(text);
    out_.MaybeFlush();
  }

 private:
  ChunkedText out_;
};

std::unique_ptr<ReportWriter> MakeWriter(const ReportStreamSettings& s, ReportBytes out) {
  switch (s.format) {
    case ReportFormat::Text:
      return MakeTextTableWriter(s.view, s.color, s.spillDirectory, std::move(out));
    case ReportFormat::Csv:
      return MakeCsvWriter(s.view, std::move(out));
    case ReportFormat::Html:
      return MakeHtmlWriter(s.view, s.spillDirectory, std::move(out));
    case ReportFormat::Raw:
      break;
  }
  return std::make_unique<RawWriter>(std::move(out));
}

}  // namespace

ReportStream::ReportStream(const ReportStreamSettings& settings, ReportBytes out)
    : writer_(MakeWriter(settings, std::move(out))), parser_(settings.origin) {
  if (settings.view.onlyErrors) selector_.emplace([this](size_t index) { ShowUpTo(index); });
}

void ReportStream::Feed(std::string_view text) noexcept {
  if (failure_ || ended_) return;
  try {
    Take(text);
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void ReportStream::Take(std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    text = text.substr(0, nul);
    ended_ = true;
  }
  if (text.empty()) return;
  anyText_ = true;
  writer_->Text(text);
  // Whole lines are parsed where they lie; only a line cut between two
  // parts is put together.
  if (!partial_.empty()) {
    const bool cutInLineEnd = partial_.back() == '\r' && text.front() == '\n';
    const size_t end = cutInLineEnd ? 0 : text.find(kLineEnd);
    if (end == std::string_view::npos) {
      partial_.append(text);
      return;
    }
    const size_t taken = cutInLineEnd ? 1 : end + kLineEnd.size();
    partial_.append(text.substr(0, taken));
    text.remove_prefix(taken);
    const std::string line = std::exchange(partial_, std::string());
    Line(std::string_view(line).substr(0, line.size() - kLineEnd.size()));
  }
  size_t start = 0;
  while (start < text.size()) {
    const size_t stop = text.find(kLineEnd, start);
    if (stop == std::string_view::npos) {
      partial_.assign(text.substr(start));
      return;
    }
    Line(text.substr(start, stop - start));
    start = stop + kLineEnd.size();
  }
}

void ReportStream::Line(std::string_view line) {
  if (!classifier_) {
    parser_.Header(line, header_);
    classifier_.emplace(header_);
    writer_->Header(header_);
    return;
  }
  HeldRow next = Spare();
  next.store.resize(line.size());
  parser_.Row(line, next.row, next.store.data());
  next.index = rows_++;
  next.error = classifier_->Classify(next.row);
  Settle(&next.row);
  held_ = std::move(next);
}

// The held row's error is final once the row after it is known.
void ReportStream::Settle(const ReportRow* next) {
  if (!held_) return;
  HeldRow held = std::move(*held_);
  held_.reset();
  held.error = classifier_->Settle(held.error, next);
  Decide(std::move(held));
}

void ReportStream::Decide(HeldRow&& held) {
  writer_->Row(held.row, held.index, held.error);
  if (!selector_) {
    writer_->Shown(held.row, held.index, held.error);
    Recycle(std::move(held));
    return;
  }
  const FrameRow facts = classifier_->Facts(held.row, held.error);
  const size_t index = held.index;
  pending_.push_back(std::move(held));
  selector_->Push(index, facts);
  DropUndecided();
}

// --only errors named row `index`: the pending rows before it are not
// shown.
void ReportStream::ShowUpTo(size_t index) {
  while (!pending_.empty() && pending_.front().index <= index) {
    HeldRow row = std::move(pending_.front());
    pending_.pop_front();
    if (row.index == index) writer_->Shown(row.row, row.index, row.error);
    Recycle(std::move(row));
  }
}

void ReportStream::DropUndecided() {
  const size_t first = selector_->FirstUndecided();
  while (!pending_.empty() && pending_.front().index < first) {
    Recycle(std::move(pending_.front()));
    pending_.pop_front();
  }
}

ReportStream::HeldRow ReportStream::Spare() {
  if (spares_.empty()) return HeldRow();
  HeldRow row = std::move(spares_.back());
  spares_.pop_back();
  return row;
}

// A few rows' buffers are kept for the next rows.
void ReportStream::Recycle(HeldRow&& row) {
  constexpr size_t kSpareRows = 8;
  if (spares_.size() < kSpareRows) spares_.push_back(std::move(row));
}

void ReportStream::Finish(const DecodeDescription& decoded) {
  if (failure_) std::rethrow_exception(failure_);
  if (!partial_.empty()) parser_.FailAtNextLine("a line ending in CR LF");
  if (!classifier_) parser_.FailAtNextLine("a header line");
  Settle(nullptr);
  if (selector_) {
    selector_->Finish();
    DropUndecided();
  }
  writer_->Finish(rows_, decoded);
}

}  // namespace lxhost
