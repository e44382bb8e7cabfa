#include "host/decode/item_names.h"

#include <cstdio>

#include "decoder/item_codes.h"
#include "decoder/item_kinds.h"

#include "host/table_lookup.h"

namespace lxhost {

namespace {

using lx::item::ByteField;
using lx::item::Kind;

// The host's words for each kind; a kind with a label of its own is named by
// that label, as the waveform shows it.
struct KindMeaning {
  Kind kind;
  const char* name;  // for kinds without a label text
  const char* meaning;
};

constexpr KindMeaning kKindMeanings[] = {
    {Kind::Gap, "gap", "nothing until the next item"},
    {Kind::Commit, nullptr, "J of a sync sequence"},
    {Kind::Ssd, nullptr, "H of an SSD, or an unexpected H or J"},
    {Kind::Beacon, nullptr, "BEACON (N)"},
    {Kind::EsdErr, nullptr, "ESD followed by K: the sender flagged an error"},
    {Kind::EsdHb, nullptr, "ESD (T)"},
    {Kind::EsdOk, nullptr, "ESD followed by R: frame ended well"},
    {Kind::EsdBrs, nullptr, "R directly after data (no ESD)"},
    {Kind::EsdJab, nullptr, "ESD followed by S: the sender's jabber timer cut it off"},
    {Kind::Silence, nullptr, "SILENCE"},
    {Kind::FrameByte, "byte", "frame byte"},
    {Kind::Nit, nullptr, "code group not in the 4B/5B code"},
    {Kind::CodeGroup, "group", "code group of a frame that did not end normally"},
};

struct FieldName {
  ByteField field;
  const char* name;
};

constexpr FieldName kFieldNames[] = {
    {ByteField::Preamble, "preamble"},
    {ByteField::Sfd, "SFD"},
    {ByteField::Source, "source address"},
    {ByteField::Destination, "destination address"},
    {ByteField::LengthType, "length/type"},
    {ByteField::Data, "data"},
    {ByteField::FcsGood, "FCS byte (FCS matches)"},
    {ByteField::FcsBad, "FCS byte (FCS does NOT match)"},
    {ByteField::Ipv4Source, "IPv4 source address"},
    {ByteField::Ipv4Destination, "IPv4 destination address"},
    {ByteField::Ipv4Protocol, "IPv4 protocol"},
    {ByteField::Ipv4TotalLength, "IPv4 total length"},
    {ByteField::HiddenData, "data (not shown)"},
};

const KindMeaning* FindKind(uint32_t code) {
  return FindBy(kKindMeanings, &KindMeaning::kind, lx::item::KindOf(code));
}

const char* FieldNameOf(uint32_t code) {
  for (const FieldName& f : kFieldNames)
    if (static_cast<uint32_t>(f.field) == lx::item::SubKindOf(code)) return f.name;
  return "unknown field";
}

std::string Format(const char* format, const char* text, unsigned value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, text, value);
  return buffer;
}

std::string FrameByteMeaning(uint32_t code) {
  const auto field = static_cast<ByteField>(lx::item::SubKindOf(code));
  if (field == ByteField::Preamble || field == ByteField::Sfd) return FieldNameOf(code);
  // The second length/type item carries the whole 16-bit field.
  if (field == ByteField::LengthType && lx::item::IsFieldLast(code))
    return Format("%s 0x%04X", FieldNameOf(code), code & 0xFFFF);
  return Format("%s 0x%02X", FieldNameOf(code), lx::item::ValueOf(code));
}

std::string CodeGroupMeaning(uint32_t code) {
  const unsigned group = lx::item::CodeGroupOf(code);
  if (lx::item::SubKindOf(code) == static_cast<uint32_t>(lx::item::GroupError::Misplaced))
    return Format("%s 0x%02X", "data code group in the wrong place:", group);
  // A misplaced delimiter is the T or R group itself, with no nibbles; the
  // last group of every flushed row carries the row-end flag as well.
  constexpr unsigned kGroupT = 0x0D, kGroupR = 0x07;
  if ((group == kGroupT || group == kGroupR) && lx::item::ValueOf(code) == 0)
    return Format("%s 0x%02X", "T or R in the wrong place: code group", group);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "code group 0x%02X: nibble 0x%X, descrambled 0x%X", group,
                code & 0xF, (code >> 4) & 0xF);
  return buffer;
}

}  // namespace

const char* ItemKindName(uint32_t code) {
  const KindMeaning* kind = FindKind(code);
  if (!kind) return "unknown";
  return kind->name ? kind->name : lx::item::InfoOfCode(code).labelText;
}

std::string ItemMeaning(uint32_t code) {
  switch (lx::item::KindOf(code)) {
    case Kind::FrameByte:
      return FrameByteMeaning(code);
    case Kind::CodeGroup:
      return CodeGroupMeaning(code);
    case Kind::Nit:
      return Format("%s 0x%02X", "code group not in the 4B/5B code:", lx::item::CodeGroupOf(code));
    case Kind::Beacon:
      return lx::item::IsRowStart(code) ? "BEACON (N), first of a run" : "BEACON (N)";
    default: {
      const KindMeaning* kind = FindKind(code);
      return kind ? kind->meaning : Format("%s 0x%X", "unknown kind", code >> 28);
    }
  }
}

std::string ItemFlags(uint32_t code) {
  std::string flags;
  const auto add = [&flags](bool on, const char* name) {
    if (!on) return;
    if (!flags.empty()) flags += ' ';
    flags += name;
  };
  add(lx::item::IsRowStart(code), "row-start");
  add(lx::item::IsRowEnd(code), "row-end");
  add(lx::item::IsFieldFirst(code), "field-first");
  add(lx::item::IsFieldLast(code), "field-last");
  return flags;
}

}  // namespace lxhost
