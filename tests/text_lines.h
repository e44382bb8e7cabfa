// The pieces of a text between separators, the piece after the last one
// included (empty when the text ends with a separator).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lxtest {

inline std::vector<std::string> SplitLines(std::string_view text, std::string_view separator) {
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + separator.size();
  }
}

}  // namespace lxtest
