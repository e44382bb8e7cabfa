// Names of the network layer for the packet report and the payload
// dissector: EtherTypes, IPv4 protocol numbers. Pure lookups over constant
// tables; the texts are the report's own words and are kept as they are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lx {

// The name of an EtherType, or null when the table has none. Values above
// 0xFFFF never match.
const char* EtherTypeName(uint32_t etherType);

// "NAME(%02Xh)" for 0..145, "Unassigned(%02Xh)" for 146..252,
// "Testing(%02Xh)" for 253 and 254, "Reserved(FFh)" for 255; cut to `size`.
void ProtocolText(uint8_t protocol, char* text, size_t size);

// One of ten short names, or "Other"; only the low 8 bits count.
const char* ShortProtocolName(uint32_t protocol);

}  // namespace lx
