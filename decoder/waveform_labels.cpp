// DataConv: the label and colours that the host draws over the waveform for
// one item, or for the group of items that begin at one sample position.
//
// Reads only its arguments and the settings record (device flags, "Show MAC
// Data", the colour indices of option word 2) and writes the label colours
// and the label value into the record. The text is composed in a bounded
// buffer and copied out only when it fits the caller's buffer with its zero,
// so a buffer that is too small gets nothing and the result is 0.
#include <cstring>

#include "decoder/hex_digit.h"
#include "decoder/item_codes.h"
#include "decoder/item_kinds.h"
#include "frame/color_picker.h"
#include "frame/entry_points.h"

namespace lx {

namespace {

using item::ByteField;
using item::Kind;

constexpr uint32_t kLabelValue = 24;
// Far above the longest label of a well-formed group (30 bytes with the
// zero, a full address); only a malformed group can outgrow it.
constexpr size_t kLabelCapacity = 256;

// Names of the multi-byte fields of a frame.
constexpr char kSourceName[] = "Src. Addr.";
constexpr char kDestinationName[] = "Dest. Addr.";
constexpr char kLengthTypeName[] = "Leng./Type:";
constexpr char kFcsName[] = "FCS";
constexpr char kPreambleName[] = "Preamble";
constexpr char kSfdName[] = "SFD";

// A zero-terminated text in a fixed buffer. Every operation checks the room
// left; one that does not fit changes nothing and marks the text as cut.
class LabelText {
 public:
  void Clear() { length_ = 0; text_[0] = '\0'; }
  void Set(const char* s) { Clear(); Append(s); }
  void Append(const char* s) {
    const size_t n = std::strlen(s);
    if (n >= kLabelCapacity - length_) {
      cut_ = true;
      return;
    }
    std::memcpy(text_ + length_, s, n + 1);
    length_ += n;
  }
  // Uppercase hexadecimal, `digits` wide (2 or 4), zero-padded.
  void AppendHex(uint32_t value, int digits) {
    char hex[5] = {};
    for (int i = 0; i < digits && i < 4; ++i) hex[i] = HexDigit(value >> (4 * (digits - 1 - i)));
    Append(hex);
  }
  bool Empty() const { return length_ == 0; }
  bool Cut() const { return cut_; }
  // Copies the text out when it fits `size` bytes with its zero.
  bool CopyTo(char* out, int size) const {
    if (cut_ || size <= 0 || length_ >= static_cast<size_t>(size)) return false;
    std::memcpy(out, text_, length_ + 1);
    return true;
  }

 private:
  char text_[kLabelCapacity] = {};
  size_t length_ = 0;
  bool cut_ = false;
};

// What one call composes: the text and the colour it is drawn in.
struct Label {
  LabelText text;
  ColorSource color = color::kNothingChosen;
};

// The walk over a frame's items at one position, "Show MAC Data" set. Each
// rule handles one sub-kind; the walk ends at the IPv4 fields that share the
// length/type position.
class MacFieldWalk {
 public:
  MacFieldWalk(Label& label, bool shortLabels) : label_(label), short_(shortLabels) {}

  // False when the walk ends at this item.
  bool Take(uint32_t code) {
    const uint32_t b = item::ValueOf(code);
    const bool first = item::IsFieldFirst(code);
    const bool last = item::IsFieldLast(code);
    switch (static_cast<ByteField>(item::SubKindOf(code))) {
      case ByteField::Preamble: return Named(kPreambleName, color::kPreamble);
      case ByteField::Sfd: return Named(kSfdName, color::kPreamble);
      case ByteField::Source: return Address(kSourceName, b, first);
      case ByteField::Destination: return Address(kDestinationName, b, first);
      case ByteField::LengthType: return LengthType(code, last);
      case ByteField::Data:
      case ByteField::HiddenData: return DataByte(b);
      case ByteField::FcsGood: return FcsGood(b, first);
      case ByteField::FcsBad: return FcsBad(b, first);
      case ByteField::Ipv4Source:
      case ByteField::Ipv4Destination:
      case ByteField::Ipv4Protocol:
      case ByteField::Ipv4TotalLength: return false;
    }
    return true;  // sub-kinds 0, 0xE, 0xF add nothing
  }

 private:
  bool Named(const char* name, ColorSource color) {
    label_.text.Set(name);
    label_.color = color;
    return true;
  }

  // "Dest. Addr.:01-02-03-04-05-06"; "Dest. Addr." with short labels. The
  // short label keeps the data-byte colour, so the user's colour choice does
  // not depend on the label length.
  bool Address(const char* name, uint32_t b, bool first) {
    if (short_) return Named(name, color::kMacData);
    if (first) {
      label_.text.Set(name);
      label_.text.Append(":");
      label_.text.AppendHex(b, 2);
      label_.color = color::kMacData;
    } else {
      label_.text.Append("-");
      label_.text.AppendHex(b, 2);
    }
    return true;
  }

  // The field is accumulated high byte first. The second (last) item carries
  // the whole 16-bit field, which gives the value when that item comes alone
  // (single-item mode); otherwise its low byte completes the value.
  bool LengthType(uint32_t code, bool last) {
    if (!short_) label_.text.Set(kLengthTypeName);
    lengthType_ = lengthTypeBytes_ == 0 && last ? (code & 0xFFFF)
                                                : lengthType_ * 256 + item::ValueOf(code);
    ++lengthTypeBytes_;
    if (last) {
      label_.color = color::kMacData;
      label_.text.AppendHex(lengthType_ & 0xFFFF, 4);
    }
    return true;
  }

  bool DataByte(uint32_t b) {
    label_.text.Clear();
    label_.text.AppendHex(b, 2);
    label_.color = color::kMacData;
    return true;
  }

  bool FcsGood(uint32_t b, bool first) {
    if (short_) return Named(kFcsName, color::kFcsGood);
    return FcsByte(b, first, color::kFcsGood);
  }

  bool FcsBad(uint32_t b, bool first) {
    if (short_) return first ? Named(kFcsName, color::kError) : true;
    return FcsByte(b, first, color::kError);
  }

  // "FCS: 44332211": the bytes in the order of the items.
  bool FcsByte(uint32_t b, bool first, ColorSource color) {
    if (first) {
      label_.text.Set(kFcsName);
      label_.text.Append(": ");
      label_.color = color;
    }
    label_.text.AppendHex(b, 2);
    return true;
  }

  Label& label_;
  const bool short_;
  uint32_t lengthType_ = 0;
  uint32_t lengthTypeBytes_ = 0;
};

// The items of one call: the one code, or the counted group behind the
// item argument. Empty when a group is missing or its count is 0 or less.
class ItemGroup {
 public:
  ItemGroup(const SettingsRecord& settings, intptr_t item) {
    if ((settings.deviceFlags & device_flag::kGroupMode) == 0) {
      single_ = static_cast<uint32_t>(static_cast<uintptr_t>(item));
      count_ = 1;
      return;
    }
    counted_ = reinterpret_cast<const uint32_t*>(item);
    if (!counted_) return;
    int32_t count = 0;
    std::memcpy(&count, counted_, sizeof count);
    count_ = count > 0 ? count : 0;
  }
  ItemGroup(const ItemGroup&) = delete;
  ItemGroup& operator=(const ItemGroup&) = delete;

  int32_t Count() const { return count_; }
  const uint32_t* Codes() const { return counted_ ? counted_ + 1 : &single_; }

 private:
  const uint32_t* counted_ = nullptr;
  uint32_t single_ = 0;
  int32_t count_ = 0;
};

// Composes the label of the items; false when they get none.
bool ComposeLabel(const SettingsRecord& settings, const uint32_t* codes, int32_t count,
                  Label& label) {
  const uint32_t first = codes[0];
  const bool shortLabels = (settings.deviceFlags & device_flag::kShortLabels) != 0;
  const Kind kind = item::KindOf(first);
  const item::KindInfo& info = item::InfoOf(kind);
  if (item::IsPhySymbol(kind)) {
    label.text.Set(info.labelText);
    label.color = info.labelColor;
    return true;
  }
  switch (kind) {
    case Kind::Nit:
      label.text.Set(info.labelText);
      if (!shortLabels) {
        label.text.Append("(");
        label.text.AppendHex(item::CodeGroupOf(first), 2);
        label.text.Append(")");
      }
      label.color = info.labelColor;
      return true;
    case Kind::CodeGroup:
      label.text.AppendHex(item::CodeGroupOf(first), 2);
      label.color = info.labelColor;
      return true;
    case Kind::FrameByte:
      if ((settings.option1 & option1::kShowMacData) == 0) {
        label.text.AppendHex(item::ValueOf(first), 2);
        label.color = color::kMacData;
        return true;
      }
      {
        MacFieldWalk walk(label, shortLabels);
        for (int32_t i = 0; i < count && !label.text.Cut(); ++i)
          if (!walk.Take(codes[i])) break;
      }
      // A walk that named nothing (an IPv4 field alone) gives no label.
      return !label.text.Empty();
    default:
      return false;  // gap and kinds 0xA-0xC
  }
}

void SetLabelColors(SettingsRecord& settings, int32_t index, uint32_t value) {
  CColorPicker palette;
  settings.labelBackgroundColor = palette.BackgroundColor(index);
  settings.labelTextColor = palette.TextColor(index);
  settings.labelValue = value;
}

}  // namespace

int ConvertLabel(SettingsRecord* settings, intptr_t item, char* text, int size) {
  if (!settings || !text) return 0;
  SetLabelColors(*settings, ColorIndexOf(color::kNothingChosen, settings->option2), 0);
  const ItemGroup group(*settings, item);
  if (group.Count() == 0) return 0;
  Label label;
  if (!ComposeLabel(*settings, group.Codes(), group.Count(), label)) return 0;
  if (!label.text.CopyTo(text, size)) return 0;
  SetLabelColors(*settings, ColorIndexOf(label.color, settings->option2), kLabelValue);
  return 1;
}

}  // namespace lx
