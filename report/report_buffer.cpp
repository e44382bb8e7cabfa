#include "report/report_buffer.h"

#include <QByteArray>
#include <QDebug>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string>

#include "decoder/hex_digit.h"
#include "report/report_mapping_size.h"

namespace lx {

namespace {

constexpr char kHeaderMarker[] = "||000000FFFFFF";
constexpr char kClockTitle[] = "||Clock,";
constexpr char kRowMarker[] = "|@";
constexpr char kClockColors[] = "01";
constexpr char kEmptyCell[] = "\" \"";
constexpr int64_t kEmptyCellWithComma = 4;  // `" "` and its comma
constexpr size_t kLoggedPrefix = 32;

// Appends to a fixed span; once a write does not fit it stays failed.
class SpanWriter {
 public:
  SpanWriter(char* dest, int64_t limit) : dest_(dest), limit_(limit) {}
  bool Put(char c) {
    if (size_ >= limit_) {
      failed_ = true;
      return false;
    }
    dest_[size_++] = c;
    return true;
  }
  bool Put(const char* text, int64_t n) {
    if (size_ + n > limit_) {
      failed_ = true;
      return false;
    }
    std::memcpy(dest_ + size_, text, static_cast<size_t>(n));
    size_ += n;
    return true;
  }
  bool Put(const char* text) { return Put(text, static_cast<int64_t>(std::strlen(text))); }
  int64_t Size() const { return size_; }
  int64_t Room() const { return limit_ - size_; }
  bool Failed() const { return failed_; }
  void Rewind(int64_t size) {
    size_ = size;
    failed_ = false;
  }
  // Replaces the last comma by CR LF.
  bool EndLine() {
    if (size_ == 0 || dest_[size_ - 1] != ',') return false;
    --size_;
    return Put("\r\n", 2);
  }

 private:
  char* dest_;
  int64_t limit_;
  int64_t size_ = 0;
  bool failed_ = false;
};

char Base36Digit(int32_t value) {
  return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

void PutHex6(SpanWriter& out, uint32_t value) {
  char digits[6];
  for (int i = 5; i >= 0; --i, value >>= 4) digits[i] = HexDigit(value);
  out.Put(digits, 6);
}

void PutClock(SpanWriter& out, int64_t clock) {
  char digits[24];
  int n = 0;
  uint64_t magnitude = clock < 0 ? 0 - static_cast<uint64_t>(clock) : static_cast<uint64_t>(clock);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (clock < 0) out.Put('-');
  while (n) out.Put(digits[--n]);
}

// The quoted form of a cell text.
void PutQuotedCell(SpanWriter& out, const char* text) {
  if (!*text) {
    out.Put(kEmptyCell, 3);
    return;
  }
  out.Put('"');
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out.Put('\\');
      out.Put(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x80) {
      out.Put('.');
    } else {
      out.Put(static_cast<char>(c));
    }
  }
  out.Put('"');
}

void CopyBounded(char* dest, const char* text, size_t capacity) {
  size_t n = 0;
  while (n + 1 < capacity && text[n]) {
    dest[n] = text[n];
    ++n;
  }
  dest[n] = '\0';
}

void LogTooLongText(const char* text, size_t length, int32_t column) {
  qDebug() << "[ERROR] SetColumnName: String too long!" << length << ">=" << CReportBuffer::kCellSize;
  qDebug() << "[ERROR] iColumnIdx =" << column;  // the log keeps the system's own wording
  char hex[kLoggedPrefix * 3];
  size_t n = 0;
  for (size_t i = 0; i < kLoggedPrefix && i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    hex[n++] = LowerHexDigit(byte >> 4);
    hex[n++] = LowerHexDigit(byte);
    hex[n++] = ' ';
  }
  qDebug() << "[ERROR] First 32 bytes (hex):" << QString::fromLatin1(hex, static_cast<int>(n));
}

}  // namespace

CReportBuffer::CReportBuffer()
    : cells_(new char[kMaxColumns * kCellSize]()), line_(new char[kCallbackLineSize]()) {}

CReportBuffer::~CReportBuffer() = default;

bool CReportBuffer::Open(SettingsRecord* settings, int32_t highestItem) {
  settings_ = settings;
  rowPending_ = false;
  headerPending_ = false;
  stopped_ = false;
  length_ = 0;
  if (view_ && mapping_) mapping_->Unmap();
  view_ = nullptr;
  mapping_.reset();
  sink_ = Sink::None;
  if (!settings) return false;
  if (settings->contextRowCallback && settings->callbackContext) {
    sink_ = Sink::ContextRowCallback;
  } else if (settings->rowCallback) {
    sink_ = Sink::RowCallback;
  } else if (!OpenMapping(highestItem)) {
    return false;
  }
  EmptyCells();
  return true;
}

bool CReportBuffer::OpenMapping(int32_t highestItem) {
  if (!CreateAndMap(ReportMappingSize(highestItem, kFullReportMapping))) {
    mapping_.reset();
    if (!CreateAndMap(ReportMappingSize(highestItem, kSmallReportMapping))) return false;
  }
  sink_ = Sink::Mapping;
  view_[0] = '\0';
  return true;
}

bool CReportBuffer::CreateAndMap(uint32_t capacity) {
  capacity_ = static_cast<int32_t>(capacity);
  const std::string name(settings_->reportMappingName,
                         strnlen(settings_->reportMappingName, kReportNameSize));
  // A mapping of that name that already exists is refused, not opened:
  // the report goes only into a mapping made for it here.
  mapping_ = platform::SharedMapping::Create(name, capacity, nullptr);
  if (!mapping_) return false;
  view_ = mapping_->MapView();
  if (!view_) return false;
  writable_ = static_cast<int64_t>(std::min<size_t>(capacity, mapping_->Size()));
  return writable_ > 0;
}

void CReportBuffer::EmptyCells() {
  for (int32_t c = 0; c < kMaxColumns; ++c) Cell(c)[0] = '\0';
}

bool CReportBuffer::SetColumnTitle(int32_t column, const char* title) {
  if (column < 0 || column >= kMaxColumns || !title) return false;
  CopyBounded(Cell(column), title, kCellSize);
  if (columnCount_ < column + 1) columnCount_ = column + 1;
  headerPending_ = true;
  return true;
}

bool CReportBuffer::SetColorPair(int32_t pair, uint32_t textColor, uint32_t backgroundColor) {
  if (pair < 0 || pair >= kMaxPairs) return false;
  pairText_[pair] = textColor;
  pairBackground_[pair] = backgroundColor;
  if (pairCount_ < pair + 1) pairCount_ = pair + 1;
  headerPending_ = true;
  return true;
}

bool CReportBuffer::SetColumnColor(int32_t column, int32_t pair) {
  if (column < 0 || column >= kMaxColumns || pair < 0 || pair >= pairCount_) return false;
  columnPairs_[column] = pair;
  return true;
}

bool CReportBuffer::SetColumnName(int32_t column, const char* text) {
  if (column < 0 || column >= columnCount_ || !text) return false;
  CopyBounded(Cell(column), text, kCellSize);
  rowPending_ = true;
  const size_t length = strnlen(text, kCellSize);
  if (length < static_cast<size_t>(kCellSize)) return true;
  LogTooLongText(text, std::strlen(text), column);
  return false;
}

void CReportBuffer::BeginRow(int64_t clock) {
  rowClock_ = clock;
  rowPending_ = true;
}

int64_t CReportBuffer::ComposeHeader(char* dest, int64_t limit, bool cut) const {
  SpanWriter out(dest, limit);
  out.Put(kHeaderMarker);
  for (int32_t p = 0; p < pairCount_; ++p) {
    PutHex6(out, pairText_[p] & 0xFFFFFF);
    PutHex6(out, pairBackground_[p] & 0xFFFFFF);
  }
  out.Put(kClockTitle);
  bool cutting = false;
  for (int32_t c = 0; c < columnCount_; ++c) {
    // Room for the commas of the titles after this one and the final CR.
    const int64_t reserve = (columnCount_ - c - 1) + 1;
    const int64_t start = out.Size();
    if (!cutting) {
      out.Put(cells_.get() + c * kCellSize);
      out.Put(',');
      if (cut && (out.Failed() || out.Room() < reserve)) {
        out.Rewind(start);
        cutting = true;
      }
    }
    if (cutting) out.Put(',');
  }
  if (!out.EndLine() || out.Failed()) return -1;
  return out.Size();
}

int64_t CReportBuffer::ComposeRow(char* dest, int64_t limit, bool cut) const {
  SpanWriter out(dest, limit);
  out.Put(kRowMarker, 2);
  out.Put(kClockColors, 2);
  for (int32_t c = 0; c < columnCount_; ++c) {
    out.Put(Base36Digit(2 * columnPairs_[c] + 2));
    out.Put(Base36Digit(2 * columnPairs_[c] + 3));
  }
  out.Put(kRowMarker, 2);
  PutClock(out, rowClock_);
  out.Put(',');
  bool cutting = false;
  for (int32_t c = 0; c < columnCount_; ++c) {
    // Room for the empty cells after this one and the final CR.
    const int64_t reserve = (columnCount_ - c - 1) * kEmptyCellWithComma + 1;
    const int64_t start = out.Size();
    if (!cutting) {
      PutQuotedCell(out, cells_.get() + c * kCellSize);
      out.Put(',');
      if (cut && (out.Failed() || out.Room() < reserve)) {
        out.Rewind(start);
        cutting = true;
      }
    }
    if (cutting) {
      out.Put(kEmptyCell, 3);
      out.Put(',');
    }
  }
  if (!out.EndLine() || out.Failed()) return -1;
  return out.Size();
}

bool CReportBuffer::Deliver(int64_t clock, const char* line, int64_t length) {
  const auto size = static_cast<uint32_t>(length);
  if (sink_ == Sink::ContextRowCallback)
    return settings_->contextRowCallback(settings_->callbackContext, clock, line, size) != 0;
  return settings_->rowCallback(line, size) != 0;
}

// Writes the header or the current row to the sink.
bool CReportBuffer::EmitLine(bool header) {
  if (sink_ == Sink::Mapping) {
    if (stopped_) return false;
    const int64_t start = header ? 0 : length_;
    // Leave the last writable byte for the NUL.
    const int64_t limit = writable_ - 1 - start;
    const int64_t n = limit < 0 ? -1
                                : header ? ComposeHeader(view_ + start, limit, false)
                                         : ComposeRow(view_ + start, limit, false);
    if (n < 0) {
      stopped_ = true;
      view_[start] = '\0';
      if (header) length_ = 0;
      return false;
    }
    length_ = static_cast<int32_t>(start + n);
    view_[length_] = '\0';
    return true;
  }
  if (sink_ == Sink::None) return false;
  const int64_t limit = kCallbackLineSize - 1;
  const int64_t n = header ? ComposeHeader(line_.get(), limit, true) : ComposeRow(line_.get(), limit, true);
  if (n < 0) return false;
  line_[n] = '\0';
  return Deliver(header ? -1 : rowClock_, line_.get(), n);
}

bool CReportBuffer::WriteHeader() {
  if (!headerPending_) return false;
  const bool taken = EmitLine(true);
  headerPending_ = false;
  EmptyCells();
  return taken;
}

void CReportBuffer::FlushRow() {
  if (!rowPending_) return;
  if (headerPending_) WriteHeader();
  EmitLine(false);
  EmptyCells();
  rowPending_ = false;
}

std::unique_ptr<platform::SharedMapping> CReportBuffer::Close() {
  if (rowPending_) FlushRow();
  if (sink_ == Sink::ContextRowCallback) {
    settings_->contextRowCallback(settings_->callbackContext, 0, nullptr, 0);
  } else if (sink_ == Sink::RowCallback) {
    settings_->rowCallback(nullptr, 0);
  } else if (mapping_) {
    mapping_->Unmap();
  }
  view_ = nullptr;
  sink_ = Sink::None;
  return std::move(mapping_);
}

}  // namespace lx
