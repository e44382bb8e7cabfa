#include "host/text/printable_text.h"

#include <cstdint>

namespace lxhost {

namespace {

void AppendEscaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) AppendHexEscape(out, static_cast<uint8_t>(c), HexCase::Lower);
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at the start of `text` that encodes a
// character XML allows and a terminal prints (no C1 control, surrogate,
// overlong form, U+FFFE or U+FFFF), or 0.
size_t PrintableSequence(std::string_view text) {
  const auto b0 = static_cast<uint8_t>(text[0]);
  const size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  if (b0 < 0xC2 || b0 > 0xF4 || text.size() < length) return 0;
  uint32_t code = b0 & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (!IsContinuation(b)) return 0;
    code = code << 6 | (b & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF) return 0;
  if (code <= 0x9F || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

}  // namespace

void AppendHexEscape(std::string& out, uint8_t byte, HexCase letters) {
  static constexpr char kDigits[] = "0123456789abcdef0123456789ABCDEF";
  const char* digits = kDigits + (letters == HexCase::Upper ? 16 : 0);
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto b = static_cast<uint8_t>(text[0]);
    size_t length = 1;
    if (b >= 0x20 && b < 0x7F) {
      out += text[0];
    } else if (b >= 0x80 && (length = PrintableSequence(text)) != 0) {
      out.append(text.substr(0, length));
    } else {
      length = 1;
      AppendEscaped(out, text.substr(0, 1));
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace lxhost
