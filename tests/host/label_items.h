// A tiny hand-built decode of one frame, as items (code, position), for the
// labels and waveform picture tests. Sample rate 100 MS/s.
#pragma once

#include <cstdint>
#include <vector>

namespace lxhost::testing {

struct ItemList {
  std::vector<uint32_t> codes;
  std::vector<int64_t> positions;
  void Add(int64_t position, std::initializer_list<uint32_t> items) {
    for (const uint32_t code : items) {
      codes.push_back(code);
      positions.push_back(position);
    }
  }
};

constexpr int64_t kItemRate = 100000000;

inline ItemList OneFrameItems() {
  ItemList l;
  l.Add(100, {0x30C00000});  // BEACON
  l.Add(140, {0x00000000});  // gap
  l.Add(200, {0x10E00018});  // COMMIT, 4 samples: too narrow for any text in its box
  l.Add(204, {0x20E00004});  // SSD
  l.Add(208, {0xD1A00000});  // Preamble
  l.Add(270, {0xD2A00000});  // SFD
  l.Add(280, {0xD4200001, 0xD4000002, 0xD4000003, 0xD4000004, 0xD4000005, 0xD4100006});
  l.Add(330, {0xD32000A0, 0xD30000B1, 0xD30000C2, 0xD30000D3, 0xD30000E4, 0xD31000F5});
  l.Add(480, {0xD5200008, 0xD5100800, 0xDB000011, 0xDC200000, 0xDC10003C});
  l.Add(540, {0xD6A00045});  // payload byte
  l.Add(548, {0xD7200044, 0xD7000033, 0xD7000022, 0xD7500011});  // FCS, matching
  l.Add(640, {0x50E00000});  // ESDHB
  l.Add(648, {0x60E00000});  // ESDOK
  l.Add(660, {0x00000000});  // gap
  return l;
}

}  // namespace lxhost::testing
