// The item listing of `lxhost decode --items FILE`: one line per item with
// its position, its time from the capture start, the item code in hex, the
// kind, the row and field flags and a short meaning. Tab-separated, with a
// header line.
#pragma once

#include <string>

#include "host/decode/decode_run.h"
#include "host/decode/sample_time.h"

namespace lxhost {

// One line of the listing, without the line end.
std::string ItemLine(int64_t position, uint32_t code, int64_t sampleRate);

class ItemListingOutput : public DecodeOutput {
 public:
  // `path` "-" is standard output. The file is replaced only when it was
  // written completely.
  explicit ItemListingOutput(std::string path) : path_(std::move(path)) {}
  void Write(const DecodeContext& context, const DecodeResult& result) override;

 private:
  std::string path_;
};

}  // namespace lxhost
