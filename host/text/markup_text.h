// Text as HTML or XML character data or attribute value: the four markup
// characters become entities. Text from outside lxhost goes through
// PrintableText first, since XML cannot hold control characters.
#pragma once

#include <string>
#include <string_view>

namespace lxhost {

void AppendMarkupEscaped(std::string& out, std::string_view text);
std::string MarkupEscaped(std::string_view text);

}  // namespace lxhost
