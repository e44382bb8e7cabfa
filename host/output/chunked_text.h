// Text handed on in pieces of about a megabyte as it is made, so that a long
// output never stands whole in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace lxhost {

class ChunkedText {
 public:
  // `sink` takes each piece: an output file, standard output, a string.
  explicit ChunkedText(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {
    text_.reserve(kPieceBytes + kPieceBytes / 4);
  }

  // The text not yet handed on, for writers that append to it in place.
  std::string& Text() { return text_; }
  void Add(std::string_view text) {
    text_ += text;
    MaybeFlush();
  }
  // Hands the text on once it is a piece's worth.
  void MaybeFlush() {
    if (text_.size() >= kPieceBytes) Flush();
  }
  void Flush() {
    if (!text_.empty()) sink_(text_);
    text_.clear();
  }

 private:
  static constexpr size_t kPieceBytes = size_t{1} << 20;
  std::function<void(std::string_view)> sink_;
  std::string text_;
};

}  // namespace lxhost
