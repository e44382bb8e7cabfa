#include "host/text/format_text.h"

#include <cstdarg>
#include <cstdio>

namespace lxhost {

// Most lines fit the buffer on the stack; a longer one (a long channel or
// file name) is formatted again into a string of its length.
std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char text[512];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string out;
  if (length > 0 && static_cast<size_t>(length) < sizeof text) {
    out.assign(text, static_cast<size_t>(length));
  } else if (length > 0) {
    out.resize(static_cast<size_t>(length));
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

}  // namespace lxhost
