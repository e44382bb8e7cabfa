#include "host/output/pcap_readback.h"

#include "decoder/item_codes.h"
#include "host/error.h"
#include "host/synth/pcap_reader.h"

namespace lxhost {

namespace {

using lx::item::ByteField;

constexpr size_t kMaxPacketBytes = 4096;  // the plug-in's frame buffer

// The frame-byte fields that are packet bytes; the IPv4 fields repeat
// payload bytes, the preamble, SFD and FCS are not written.
bool IsPacketByte(ByteField field) {
  switch (field) {
    case ByteField::Destination:
    case ByteField::Source:
    case ByteField::LengthType:
    case ByteField::Data:
    case ByteField::HiddenData:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ForEachFramePacket(const ItemSpan& items, const std::function<void(const Packet&)>& take) {
  Packet packet;
  bool inFrame = false;
  ItemWalk walk(items);
  for (size_t i = 0; i < items.count; ++i) {
    walk.Passed(i);
    const uint32_t code = items.codes[i];
    if (lx::item::KindOf(code) != lx::item::Kind::FrameByte) continue;
    const auto field = static_cast<ByteField>(lx::item::SubKindOf(code));
    if (field == ByteField::Destination && lx::item::IsFieldFirst(code)) {
      packet.clear();
      inFrame = true;
    }
    if (!inFrame) continue;
    if (IsPacketByte(field)) {
      if (packet.size() < kMaxPacketBytes) packet.push_back(static_cast<uint8_t>(lx::item::ValueOf(code)));
    } else if (field == ByteField::FcsGood || field == ByteField::FcsBad) {
      take(packet);
      inFrame = false;
    }
  }
}

namespace {

// The file's records against the frames, one pair at a time: how many of
// each, and the first record that differs from its frame.
class RecordComparison {
 public:
  explicit RecordComparison(const std::string& path) : reader_(path) {}

  void TakeFrame(const Packet& frame) {
    ++frames_;
    if (!NextRecord()) return;
    if (firstDifferent_ == 0 && record_.bytes != frame) firstDifferent_ = records_;
  }

  std::string Difference() {
    while (NextRecord()) {
    }
    std::string difference;
    if (records_ != frames_)
      difference = std::to_string(records_) + " records for " + std::to_string(frames_) + " frames";
    if (firstDifferent_ != 0)
      difference += (difference.empty() ? "" : ", ") + std::string("record ") + std::to_string(firstDifferent_) +
                    " differs from its frame";
    return difference;
  }

 private:
  bool NextRecord() {
    if (ended_ || !reader_.Next(record_)) {
      ended_ = true;
      return false;
    }
    ++records_;
    return true;
  }

  synth::PcapRecordReader reader_;
  synth::PcapPacket record_;
  bool ended_ = false;
  size_t records_ = 0;
  size_t frames_ = 0;
  size_t firstDifferent_ = 0;  // 1-based; 0: none yet
};

}  // namespace

std::string PcapDifference(const std::string& path, const ItemSpan& items, bool withFrames) {
  try {
    RecordComparison comparison(path);
    if (withFrames) ForEachFramePacket(items, [&comparison](const Packet& frame) { comparison.TakeFrame(frame); });
    return comparison.Difference();
  } catch (const HostError& e) {
    return e.what();
  }
}

}  // namespace lxhost
