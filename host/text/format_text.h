// printf-style formatting into a std::string, for the lines of the text
// summaries (at most 511 characters a call).
#pragma once

#include <string>

namespace lxhost {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lxhost
