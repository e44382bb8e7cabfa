// Text from outside lxhost (channel names and identifiers of capture files,
// libsigrok's messages, file names) made safe to print on a terminal and to
// put into XML: control characters (C0, DEL and C1) and bytes that are not
// UTF-8 become "\xHH", so an escape sequence cannot reach the terminal and
// a NUL cannot cut a message. Valid UTF-8 otherwise stays as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lxhost {

std::string PrintableText(std::string_view text);

enum class HexCase { Lower, Upper };

// Appends "\xHH" for `byte`: how a byte that is not shown as itself is written.
void AppendHexEscape(std::string& out, uint8_t byte, HexCase letters);

}  // namespace lxhost
