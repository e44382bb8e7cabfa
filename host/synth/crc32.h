// The Ethernet FCS: CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF, final complement). The FCS goes on the wire
// least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lxhost::synth {

uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace lxhost::synth
