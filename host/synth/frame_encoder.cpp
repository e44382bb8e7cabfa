#include "host/synth/frame_encoder.h"

#include "host/synth/crc32.h"

namespace lxhost::synth {

namespace {

constexpr uint8_t kPreambleByte = 0x55;
constexpr uint8_t kSfd = 0xD5;
constexpr int kPreambleBytesAfterSsd = 5;
constexpr CodeGroup kSsd[] = {kGroupJ, kGroupJ, kGroupH, kGroupH};

void AppendEnding(FrameEnding ending, std::vector<CodeGroup>& out) {
  switch (ending) {
    case FrameEnding::EsdOk:
      out.push_back(kGroupT);
      out.push_back(kGroupR);
      break;
    case FrameEnding::EsdErr:
      out.push_back(kGroupT);
      out.push_back(kGroupK);
      break;
    case FrameEnding::EsdBrs:
      out.push_back(kGroupR);
      break;
    case FrameEnding::InvalidCodeGroup:
      out.push_back(kGroupInvalid);
      break;
    case FrameEnding::BurstContinues:
      out.push_back(kGroupR);
      out.push_back(kGroupR);
      break;
    case FrameEnding::Jabber:
      out.push_back(kGroupT);
      out.push_back(kGroupS);
      break;
  }
}

}  // namespace

std::vector<uint8_t> FrameEncoder::WireBytes(const Frame& frame) {
  std::vector<uint8_t> wire(kPreambleBytesAfterSsd, kPreambleByte);
  wire.push_back(kSfd);
  wire.insert(wire.end(), frame.bytes.begin(), frame.bytes.end());
  if (!frame.fcsIncluded) {
    uint32_t fcs = Crc32(frame.bytes.data(), frame.bytes.size());
    if (frame.corruptFcs) fcs = ~fcs;
    for (int i = 0; i < 4; ++i) wire.push_back(static_cast<uint8_t>(fcs >> (8 * i)));
  }
  return wire;
}

void FrameEncoder::Encode(const Frame& frame, FrameEnding ending, std::vector<CodeGroup>& out) {
  out.insert(out.end(), std::begin(kSsd), std::end(kSsd));
  if (sync_ == ScramblerSync::ResetAtSsd) scrambler_.Reset();

  const std::vector<uint8_t> wire = WireBytes(frame);
  const bool cut = ending == FrameEnding::InvalidCodeGroup || ending == FrameEnding::Jabber;
  size_t nibble = 0;
  for (uint8_t byte : wire) {
    for (int shift = 0; shift < 8; shift += 4, ++nibble) {
      if (cut && nibble == frame.cutAt) {
        AppendEnding(ending, out);
        return;
      }
      const auto data = static_cast<uint8_t>((byte >> shift) & 0x0Fu);
      out.push_back(DataGroup(static_cast<uint8_t>(scrambler_.Scramble(data, 4))));
    }
  }
  AppendEnding(ending, out);
}

}  // namespace lxhost::synth
