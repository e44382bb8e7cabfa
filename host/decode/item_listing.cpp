#include "host/decode/item_listing.h"

#include <cinttypes>
#include <cstdio>

#include "host/decode/item_names.h"
#include "host/output/output_file.h"

namespace lxhost {

namespace {

constexpr char kHeader[] = "position\ttime_s\tcode\tkind\tflags\tmeaning\n";
constexpr size_t kChunkBytes = 1 << 20;

// Collects the listing in chunks for one output file (see OutputFile).
class ListingWriter {
 public:
  explicit ListingWriter(const std::string& path) : file_(path, "item listing") {}

  void Add(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() >= kChunkBytes) Flush();
  }

  void Commit() {
    Flush();
    file_.Commit();
  }

 private:
  void Flush() {
    file_.Write(buffer_);
    buffer_.clear();
  }

  OutputFile file_;
  std::string buffer_;
};

}  // namespace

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
