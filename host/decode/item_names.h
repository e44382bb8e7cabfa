// Names of item codes for people: the kind, and a short meaning with the
// value, as the item listing shows them.
#pragma once

#include <cstdint>
#include <string>

namespace lxhost {

// "gap", "COMMIT", "SSD", "BEACON", "ESDERR", ..., "byte", "NIT", "group".
const char* ItemKindName(uint32_t code);

// A short decoded meaning: "J of a sync sequence", "destination address
// 0x5E", "FCS byte 0xEF (FCS matches)", "code group 0x1E: nibble 0 ...".
std::string ItemMeaning(uint32_t code);

// The row and field flags as text: "row-start field-first", or "".
std::string ItemFlags(uint32_t code);

}  // namespace lxhost
