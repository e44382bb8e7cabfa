// printf-style formatting into a std::string, for the lines of the text
// summaries; the whole text, however long.
#pragma once

#include <string>

namespace lxhost {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lxhost
