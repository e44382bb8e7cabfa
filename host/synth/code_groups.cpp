#include "host/synth/code_groups.h"

#include <array>

namespace lxhost::synth {

namespace {

constexpr std::array<CodeGroup, 16> kDataGroups = {
    0x1E, 0x09, 0x14, 0x15, 0x0A, 0x0B, 0x0E, 0x0F,
    0x12, 0x13, 0x16, 0x17, 0x1A, 0x1B, 0x1C, 0x1D,
};

}  // namespace

CodeGroup DataGroup(uint8_t nibble) { return kDataGroups[nibble & 0x0Fu]; }

}  // namespace lxhost::synth
