// An output file written as it is made: text is collected into chunks of
// about a megabyte, each written when full, so that a long output never
// stands whole in memory. The file is put in place by Commit (see
// OutputFile); without it, nothing replaces what the name had.
#pragma once

#include <string>
#include <string_view>

#include "host/output/output_file.h"

namespace lxhost {

class ChunkedOutput {
 public:
  // Throws HostError (FileCreate), see OutputFile.
  ChunkedOutput(const std::string& path, const char* what) : file_(path, what) {}

  // Throws HostError (FileWrite) when a full chunk cannot be written.
  void Add(std::string_view text) {
    chunk_ += text;
    if (chunk_.size() >= kChunkBytes) Flush();
  }
  // The text collected so far, for writers that append to it in place.
  std::string& Chunk() { return chunk_; }
  // Writes a full chunk; for writers that append through Chunk.
  void FlushIfFull() {
    if (chunk_.size() >= kChunkBytes) Flush();
  }
  // Writes the rest and puts the file in place. Throws HostError (FileWrite).
  void Commit() {
    Flush();
    file_.Commit();
  }

 private:
  static constexpr size_t kChunkBytes = size_t{1} << 20;

  void Flush() {
    file_.Write(chunk_);
    chunk_.clear();
  }

  OutputFile file_;
  std::string chunk_;
};

}  // namespace lxhost
