#include "host/output/item_frames.h"

#include <algorithm>
#include <array>
#include <utility>

#include "decoder/item_codes.h"

namespace lxhost {

namespace {

using lx::item::ByteField;
using lx::item::GroupError;
using lx::item::Kind;

// The 4B/5B code groups that carry data nibbles 0 to 15; every other group
// in a code-group item is a delimiter in the wrong place.
constexpr std::array<uint8_t, 16> kDataGroups = {0x1E, 0x09, 0x14, 0x15, 0x0A, 0x0B, 0x0E, 0x0F,
                                                 0x12, 0x13, 0x16, 0x17, 0x1A, 0x1B, 0x1C, 0x1D};

bool IsDataGroup(uint8_t group) {
  return std::find(kDataGroups.begin(), kDataGroups.end(), group) != kDataGroups.end();
}

// Follows the main item stream one item at a time and closes a frame at
// its gap, at the next frame's SSD, or at the first item after its end
// that is not an end symbol.
class FrameCollector {
 public:
  FrameCollector(bool fcsInByteOrder, const std::function<void(ItemFrame&&)>& take)
      : fcsInByteOrder_(fcsInByteOrder), take_(take) {}

  void Take(int64_t position, uint32_t code) {
    switch (lx::item::KindOf(code)) {
      case Kind::Gap: return Close();
      case Kind::Commit:
      case Kind::Ssd: return TakeLeadingSymbol(code);
      case Kind::Beacon: return TakeBeacon();
      case Kind::EsdHb:
        sawEsd_ = true;  // what follows the ESD ends the frame
        return;
      case Kind::EsdOk: return SetEnd(FrameEnd::EsdOk);
      case Kind::EsdErr: return SetEnd(FrameEnd::EsdErr);
      case Kind::EsdBrs: return SetEnd(FrameEnd::EsdBrs);
      case Kind::EsdJab: return SetEnd(FrameEnd::EsdJab);
      case Kind::Nit: return TakeNotInTable(code);
      case Kind::FrameByte: return TakeFrameByte(position, code);
      case Kind::CodeGroup: return TakeCodeGroup(position, code);
      default: return;
    }
  }

  size_t WithoutBytes() const { return withoutBytes_; }

  void Close() {
    if (HasData()) {
      take_(Build());
    } else if (sawSsd_ && (ended_ || nibblePending_)) {
      ++withoutBytes_;
    }
    Reset();
  }

 private:
  bool HasData() const { return !received_.empty() || !mac_.empty() || !fcs_.empty(); }
  bool HasAnything() const { return HasData() || nibblePending_; }

  void TakeLeadingSymbol(uint32_t code) {
    if (HasAnything() || ended_) {
      SetEnd(FrameEnd::SsdInFrame);
      Close();
    }
    if (lx::item::KindOf(code) == Kind::Ssd) sawSsd_ = true;
  }

  void TakeBeacon() {
    if (HasAnything() || ended_)
      Close();
    else
      Reset();
  }

  void TakeNotInTable(uint32_t code) {
    if (!HasAnything() && !ended_) return Reset();  // outside a frame: part of the hunt
    SetEnd(FrameEnd::NotInTable, static_cast<uint8_t>(lx::item::CodeGroupOf(code)));
  }

  void TakeFrameByte(int64_t position, uint32_t code) {
    if (ended_) Close();
    const uint8_t byte = static_cast<uint8_t>(lx::item::ValueOf(code));
    switch (static_cast<ByteField>(lx::item::SubKindOf(code))) {
      case ByteField::Preamble:
        macView_ = true;
        return NoteStart(position);
      case ByteField::Destination:
      case ByteField::Source:
      case ByteField::LengthType:
        mac_.push_back(byte);
        return;
      case ByteField::Data:
      case ByteField::HiddenData:
        NoteStart(position);
        (macView_ ? mac_ : received_).push_back(byte);
        return;
      case ByteField::FcsGood:
      case ByteField::FcsBad:
        fcs_.push_back(byte);
        return;
      default: return;  // SFD, and the IPv4 fields, which repeat payload bytes
    }
  }

  void TakeCodeGroup(int64_t position, uint32_t code) {
    const auto group = static_cast<uint8_t>(lx::item::CodeGroupOf(code));
    if (static_cast<GroupError>(lx::item::SubKindOf(code)) != GroupError::Flushed || !IsDataGroup(group))
      return SetEnd(FrameEnd::Misplaced, group);
    if (ended_) Close();
    NoteStart(position);
    const auto nibble = static_cast<uint8_t>((code >> 4) & 0xF);  // descrambled
    if (!nibblePending_) {
      low_ = nibble;
      nibblePending_ = true;
      return;
    }
    received_.push_back(static_cast<uint8_t>(low_ | nibble << 4));
    nibblePending_ = false;
  }

  void NoteStart(int64_t position) {
    if (started_) return;
    started_ = true;
    position_ = position;
  }

  // The first end counts, except that R R after data completes the frame.
  void SetEnd(FrameEnd end, uint8_t group = 0) {
    if (ended_ && !(end == FrameEnd::EsdOk && end_ == FrameEnd::EsdBrs)) return;
    ended_ = true;
    end_ = end;
    endGroup_ = group;
  }

  ItemFrame Build() {
    ItemFrame frame;
    frame.position = position_;
    frame.end = ended_ ? end_ : sawEsd_ ? FrameEnd::EsdAlone : FrameEnd::BrokenOff;
    frame.endGroup = endGroup_;
    if (macView_) {
      frame.preambleChecked = true;
      frame.bytes = std::move(mac_);
      if (!fcsInByteOrder_) std::reverse(fcs_.begin(), fcs_.end());
      frame.bytes.insert(frame.bytes.end(), fcs_.begin(), fcs_.end());
    } else {
      const size_t split = std::min(received_.size(), kPreambleAndSfdBytes);
      frame.preamble.assign(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(split));
      frame.bytes.assign(received_.begin() + static_cast<std::ptrdiff_t>(split), received_.end());
    }
    return frame;
  }

  void Reset() {
    sawSsd_ = sawEsd_ = ended_ = macView_ = started_ = nibblePending_ = false;
    end_ = FrameEnd::BrokenOff;
    endGroup_ = 0;
    received_.clear();
    mac_.clear();
    fcs_.clear();
  }

  const bool fcsInByteOrder_;
  const std::function<void(ItemFrame&&)>& take_;
  size_t withoutBytes_ = 0;
  bool sawSsd_ = false;
  bool sawEsd_ = false;
  bool ended_ = false;
  FrameEnd end_ = FrameEnd::BrokenOff;
  uint8_t endGroup_ = 0;
  bool macView_ = false;
  bool started_ = false;
  int64_t position_ = 0;
  bool nibblePending_ = false;
  uint8_t low_ = 0;
  std::vector<uint8_t> received_;  // plain list or code groups: every byte after the SSD
  std::vector<uint8_t> mac_;       // Ethernet view: destination address to the end of the payload
  std::vector<uint8_t> fcs_;       // Ethernet view: the FCS items in item order
};

}  // namespace

size_t ForEachItemFrame(const ItemSpan& items, bool fcsInByteOrder, const std::function<void(ItemFrame&&)>& take) {
  FrameCollector collector(fcsInByteOrder, take);
  ItemWalk walk(items);
  for (size_t i = 0; i < items.count; ++i) {
    collector.Take(items.positions[i], items.codes[i]);
    walk.Passed(i);
  }
  collector.Close();
  return collector.WithoutBytes();
}

ItemFrames FramesFromItems(const uint32_t* codes, const int64_t* positions, size_t count,
                           bool fcsInByteOrder) {
  ItemFrames out;
  out.withoutBytes = ForEachItemFrame({codes, positions, count}, fcsInByteOrder,
                                      [&out](ItemFrame&& frame) { out.frames.push_back(std::move(frame)); });
  return out;
}

}  // namespace lxhost
