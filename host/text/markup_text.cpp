#include "host/text/markup_text.h"

namespace lxhost {

void AppendMarkupEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string MarkupEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendMarkupEscaped(out, text);
  return out;
}

}  // namespace lxhost
