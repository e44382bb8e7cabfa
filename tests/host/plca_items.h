// Item streams of a PLCA bus written by hand, as the plug-in's line decoder
// writes them, at 100 MS/s (one sample is 10 ns, a code group 40 samples, a
// bit time 10 samples): BEACON runs closed by a gap item, and transmissions
// of COMMIT, SSD, frame bytes, ESD and R closed by a gap item. Each PHY
// symbol is a row of its own (copied: 0x00E00000); a frame ended by ESD K
// is a plain byte list, a frame broken off a run of code-group items in
// rows of eight.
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
  // kBurst ends the frame with R R (ESD BRS, ESD OK), as a frame of a PLCA
  // burst that more frames follow; kEsdErr with T K, its bytes listed
  // plainly (sub-kind 6 from the first byte after the SSD).
  int64_t Frame(int64_t at, uint8_t mac, int payload = 46, uint32_t ending = kEsdOk) {
    int64_t p = at;
    for (int i = 0; i < 4; ++i, p += kGroup) Add(p, 0x10E00018);
    for (int i = 0; i < 2; ++i, p += kGroup) Add(p, 0x20E00004);
    if (ending == kEsdErr) {
      for (int i = 0; i < 6 + 14 + payload + 4; ++i, p += 2 * kGroup) Add(p, 0xD6000000 | (i == 0 ? 0x200000 : 0));
      Add(p, 0x50E00000), p += kGroup;
      Add(p, 0x40E00000), p += kGroup;
      Add(p, 0);
      return p;
    }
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
    Add(p, ending == kBurst ? 0x70E00000 : 0x50E00000), p += kGroup;
    Add(p, 0x60E00000), p += kGroup;
    Add(p, 0);
    return p;
  }

  // The end of a PLCA burst that ran out of frames: `commits` COMMIT J,
  // then T R (ESD HB, ESD OK) and the gap. Returns where it ends.
  int64_t BurstEnd(int64_t at, int commits) {
    int64_t p = at;
    for (int i = 0; i < commits; ++i, p += kGroup) Add(p, 0x10E00018);
    Add(p, 0x50E00000), p += kGroup;
    Add(p, 0x60E00000), p += kGroup;
    Add(p, 0);
    return p;
  }

  // A frame broken off after `groups` data code groups, as the plug-in
  // flushes it: COMMIT, SSD, the code-group items (each row of eight begun
  // 0x00A00000 and ended 0x00500000), then what `cut` says, and the gap.
  // `lastNibble` is the value of the last data group. Returns where it ends.
  int64_t BrokenFrame(int64_t at, int groups, uint32_t cut, uint32_t lastNibble = 5) {
    int64_t p = at;
    for (int i = 0; i < 4; ++i, p += kGroup) Add(p, 0x10E00018);
    for (int i = 0; i < 2; ++i, p += kGroup) Add(p, 0x20E00004);
    const int total = groups + (cut == kMisplacedT ? 1 : 0);
    for (int j = 0; j < total; ++j, p += kGroup) {
      uint32_t flags = j % 8 == 0 ? 0x00A00000 : 0;
      if (j % 8 == 7 || j == total - 1) flags |= 0x00500000;
      const uint32_t value = j == groups - 1 ? lastNibble : 5;
      Add(p, j == groups ? 0xF0000D00 | flags : 0xF0000000 | flags | (kDataGroups[value] << 8) | value << 4 | value);
    }
    if (cut == kJabber) Add(p, 0x50E00000), p += kGroup, Add(p, 0x80E00000), p += kGroup;
    if (cut == kHInside) Add(p, 0x20E00004), p += kGroup;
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
  static constexpr uint32_t kBurst = 3;

  // How BrokenFrame ends: at a quiet line, T S (ESDJAB), an H inside the
  // frame, or a T in place of a data group.
  static constexpr uint32_t kLineQuiet = 0;
  static constexpr uint32_t kJabber = 1;
  static constexpr uint32_t kHInside = 2;
  static constexpr uint32_t kMisplacedT = 3;

  const std::vector<uint32_t>& Codes() const { return codes_; }
  const std::vector<int64_t>& Positions() const { return positions_; }

 private:
  void Add(int64_t position, uint32_t code) {
    positions_.push_back(position);
    codes_.push_back(code);
  }
  // The 4B/5B code groups of the nibbles 0..F.
  static constexpr uint32_t kDataGroups[16] = {0x1E, 0x09, 0x14, 0x15, 0x0A, 0x0B, 0x0E, 0x0F,
                                               0x12, 0x13, 0x16, 0x17, 0x1A, 0x1B, 0x1C, 0x1D};
  std::vector<uint32_t> codes_;
  std::vector<int64_t> positions_;
};

}  // namespace lxhost::plca::testing
