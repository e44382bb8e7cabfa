// An output file written as it is made, a piece of about a megabyte at a
// time (ChunkedText), so that a long output never stands whole in memory.
// The file is put in place by Commit (see OutputFile); without it, nothing
// replaces what the name had.
#pragma once

#include <string>
#include <string_view>

#include "host/output/chunked_text.h"
#include "host/output/output_file.h"

namespace lxhost {

class ChunkedOutput {
 public:
  // Throws HostError (FileCreate), see OutputFile.
  ChunkedOutput(const std::string& path, const char* what)
      : file_(path, what), text_([this](std::string_view piece) { file_.Write(piece); }) {}
  // The pieces go to this object's file.
  ChunkedOutput(const ChunkedOutput&) = delete;
  ChunkedOutput& operator=(const ChunkedOutput&) = delete;

  // Throws HostError (FileWrite) when a full chunk cannot be written.
  void Add(std::string_view text) { text_.Add(text); }
  // The text collected so far, for writers that append to it in place.
  std::string& Chunk() { return text_.Text(); }
  // Writes a full chunk; for writers that append through Chunk.
  void FlushIfFull() { text_.MaybeFlush(); }
  // Writes the rest and puts the file in place. Throws HostError (FileWrite).
  void Commit() {
    text_.Flush();
    file_.Commit();
  }

 private:
  OutputFile file_;
  ChunkedText text_;
};

}  // namespace lxhost
