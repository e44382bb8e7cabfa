// Item streams of a PLCA bus written by hand, as the plug-in's line decoder
// writes them, at 100 MS/s (one sample is 10 ns, a code group 40 samples, a
// bit time 10 samples): BEACON runs closed by a gap item, and transmissions
// of COMMIT, SSD, frame bytes, ESD and R closed by a gap item.
#pragma once

#include <cstdint>
#include <vector>

namespace lxhost::plca::testing {

constexpr int64_t kRate = 100'000'000;
constexpr int64_t kGroup = 40;    // samples per code group
constexpr int64_t kBitTime = 10;  // samples per bit time

class BusItems {
 public:
  BusItems() { Add(0, 0); }  // the range start

  // A BEACON of `groups` N code groups at `at`; returns where it ends.
  int64_t Beacon(int64_t at, int groups = 5) {
    for (int i = 0; i < groups; ++i) Add(at + i * kGroup, i == 0 ? 0x30C00000 : 0x30000000);
    Add(at + groups * kGroup, 0);
    return at + groups * kGroup;
  }

  // A frame sent at `at` by the node whose address ends in `mac`: COMMIT J
  // J, SSD J J H H, preamble rest and SFD, 14 header bytes, `payload`
  // bytes, FCS, ESD T R and the gap. Returns where it ends: 6 + 2 code
  // groups and 24 + payload bytes of 2 code groups after `at`.
  int64_t Frame(int64_t at, uint8_t mac, int payload = 46, uint32_t ending = kEsdOk) {
    int64_t p = at;
    for (int i = 0; i < 4; ++i, p += kGroup) Add(p, 0x10E00018);
    for (int i = 0; i < 2; ++i, p += kGroup) Add(p, 0x20E00004);
    for (int i = 0; i < 5; ++i, p += 2 * kGroup) Add(p, 0xD1000055);
    Add(p, 0xD2A000D5), p += 2 * kGroup;
    for (int i = 0; i < 6; ++i, p += 2 * kGroup) Add(p, 0xD4000000 | (i == 0 ? 0x200000 : 0) | 0xFF);
    for (int i = 0; i < 6; ++i, p += 2 * kGroup)
      Add(p, 0xD3000000 | (i == 0 ? 0x200000u : 0) | (i == 5 ? 0x100000u | mac : (i == 0 ? 0x02u : 0u)));
    Add(p, 0xD5200008), p += 2 * kGroup;
    Add(p, 0xD5100800), p += 2 * kGroup;
    for (int i = 0; i < payload; ++i, p += 2 * kGroup) Add(p, 0xD6000000 | (i == 0 ? 0x200000 : 0));
    const uint32_t fcs = ending == kFcsBad ? 0xD8000000 : 0xD7000000;
    for (int i = 0; i < 4; ++i, p += 2 * kGroup) Add(p, fcs | (i == 0 ? 0x200000 : 0));
    Add(p, 0x50E00000), p += kGroup;
    Add(p, ending == kEsdErr ? 0x40000000 : 0x60E00000), p += kGroup;
    Add(p, 0);
    return p;
  }

  // Bytes on the wire after the SSD of Frame(): preamble rest, SFD, header,
  // payload and FCS.
  static int64_t FrameLength(int payload = 46) { return 6 * kGroup + (24 + payload) * 2 * kGroup + 2 * kGroup; }

  void End(int64_t at) { Add(at, 0); }

  static constexpr uint32_t kEsdOk = 0;
  static constexpr uint32_t kEsdErr = 1;
  static constexpr uint32_t kFcsBad = 2;

  const std::vector<uint32_t>& Codes() const { return codes_; }
  const std::vector<int64_t>& Positions() const { return positions_; }

 private:
  void Add(int64_t position, uint32_t code) {
    positions_.push_back(position);
    codes_.push_back(code);
  }
  std::vector<uint32_t> codes_;
  std::vector<int64_t> positions_;
};

}  // namespace lxhost::plca::testing
