#include "host/decode/item_listing.h"

#include <QSaveFile>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "host/decode/item_names.h"
#include "host/error.h"

namespace lxhost {

namespace {

constexpr char kStandardOutput[] = "-";
constexpr char kHeader[] = "position\ttime_s\tcode\tkind\tflags\tmeaning\n";
constexpr size_t kChunkBytes = 1 << 20;
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// Writes in chunks to standard output or to a QSaveFile that is committed
// at the end.
class ListingWriter {
 public:
  explicit ListingWriter(const std::string& path) : path_(path) {
    if (path == kStandardOutput) return;
    file_ = std::make_unique<QSaveFile>(QString::fromStdString(path));
    if (!file_->open(QIODevice::WriteOnly))
      throw HostError(ErrorKind::FileCreate, "cannot create the item listing " + path + ": " +
                                               file_->errorString().toStdString());
  }

  void Add(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() >= kChunkBytes) Flush();
  }

  void Commit() {
    Flush();
    if (!file_) {
      if (std::fflush(stdout) != 0) Fail();
      return;
    }
    if (!file_->commit()) Fail();
  }

 private:
  void Flush() {
    if (buffer_.empty()) return;
    const bool ok = file_ ? file_->write(buffer_.data(), static_cast<qint64>(buffer_.size())) ==
                                static_cast<qint64>(buffer_.size())
                          : std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
    if (!ok) Fail();
    buffer_.clear();
  }

  [[noreturn]] void Fail() {
    const std::string reason = file_ ? ": " + file_->errorString().toStdString() : std::string();
    throw HostError(ErrorKind::FileWrite, "cannot write the item listing " +
                                              (file_ ? path_ : std::string("to standard output")) + reason);
  }

  std::string path_;
  std::unique_ptr<QSaveFile> file_;
  std::string buffer_;
};

}  // namespace

std::string PositionTime(int64_t position, int64_t sampleRate) {
  if (sampleRate <= 0) return "-";
  const bool negative = position < 0;
  const __int128 magnitude = negative ? -static_cast<__int128>(position) : position;
  const auto seconds = static_cast<long long>(magnitude / sampleRate);
  const auto nanoseconds =
      static_cast<long long>(magnitude % sampleRate * kNanosecondsPerSecond / sampleRate);
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld.%09lld", negative ? "-" : "", seconds, nanoseconds);
  return text;
}

std::string ItemLine(int64_t position, uint32_t code, int64_t sampleRate) {
  char head[64];
  std::snprintf(head, sizeof head, "%" PRId64 "\t%s\t0x%08X\t", position,
                PositionTime(position, sampleRate).c_str(), code);
  return head + std::string(ItemKindName(code)) + '\t' + ItemFlags(code) + '\t' + ItemMeaning(code);
}

void ItemListingOutput::Write(const DecodeContext&, const DecodeResult& result) {
  ListingWriter writer(path_);
  writer.Add(kHeader);
  for (size_t i = 0; i < result.count; ++i)
    writer.Add(ItemLine(result.positions[i], result.codes[i], result.sampleRate) + '\n');
  writer.Commit();
}

}  // namespace lxhost
