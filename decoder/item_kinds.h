// What each kind of item looks like: its report text and colour pair, its
// waveform label and colour, and the report's fifteen colour pairs. The
// report builder, DataConv and the host all read these tables.
//
// Some texts keep the host application's own spelling on purpose, because
// the host shows them so: the SILENCE symbol is "SLIENCE" in the report and
// in the label, and option word 1 bit 14 is "Show MAC fo Each Row".
#pragma once

#include <cstdint>

#include "decoder/item_codes.h"
#include "frame/host_records.h"

namespace lx {

// Where a colour index comes from: a nibble of option word 2 (the user's
// choice) or a fixed palette entry.
struct ColorSource {
  int optionShift;  // -1: fixed
  int32_t fixedIndex;
};
constexpr ColorSource FromOption(int shift) { return {shift, 0}; }
constexpr ColorSource Fixed(int32_t index) { return {-1, index}; }

constexpr int32_t ColorIndexOf(ColorSource source, uint32_t option2Word) {
  if (source.optionShift < 0) return source.fixedIndex;
  return static_cast<int32_t>(option2::ColorIndex(option2Word, source.optionShift));
}

namespace color {
constexpr ColorSource kBeacon = FromOption(option2::kBeaconShift);
constexpr ColorSource kCommit = FromOption(option2::kCommitShift);
constexpr ColorSource kEsdBrs = FromOption(option2::kEsdBrsShift);
constexpr ColorSource kEsdHb = FromOption(option2::kEsdHbShift);
constexpr ColorSource kEsdJab = FromOption(option2::kEsdJabShift);
constexpr ColorSource kPreamble = FromOption(option2::kPreambleShift);
constexpr ColorSource kSsd = FromOption(option2::kSsdShift);
constexpr ColorSource kMacData = FromOption(option2::kMacDataShift);
constexpr ColorSource kFcsGood = Fixed(3);
constexpr ColorSource kSilence = Fixed(7);  // white; also the row-start default
constexpr ColorSource kNit = Fixed(8);
constexpr ColorSource kEsdOk = Fixed(11);
constexpr ColorSource kError = Fixed(14);  // ESDERR, code groups, failing FCS
constexpr ColorSource kNothingChosen = Fixed(15);
}  // namespace color

// The report's colour pairs 0..14, each the palette pair of one colour.
namespace pair {
constexpr int32_t kNone = 0;
constexpr int32_t kBeacon = 1;  // BEACON, NIT
constexpr int32_t kCommit = 2;
constexpr int32_t kSsd = 3;
constexpr int32_t kEsdHb = 4;
constexpr int32_t kEsdOk = 5;
constexpr int32_t kEsdBrs = 6;
constexpr int32_t kEsdJab = 7;
constexpr int32_t kSilence = 8;
constexpr int32_t kNit = 9;  // registered, shown by no column
constexpr int32_t kPreamble = 10;  // registered, shown by no column
constexpr int32_t kMacData = 11;   // frame fields, data bytes, dissection text
constexpr int32_t kFcsGood = 12;
constexpr int32_t kError = 13;     // ESD ERR, failing FCS, code-group errors
constexpr int32_t kRowStart = 14;  // every column at the start of a row
constexpr int32_t kCount = 15;
}  // namespace pair

constexpr ColorSource kPairColors[pair::kCount] = {
    color::kNothingChosen, color::kBeacon,   color::kCommit,  color::kSsd,    color::kEsdHb,
    color::kEsdOk,         color::kEsdBrs,   color::kEsdJab,  color::kSilence, color::kNit,
    color::kPreamble,      color::kMacData,  color::kFcsGood, color::kError,  color::kSilence,
};

namespace item {

// One row per kind, indexed by the kind's value. A null text: the kind has
// no fixed text there (frame bytes, NIT and code groups are composed from
// their value; gaps and kinds 0xA-0xC show nothing).
struct KindInfo {
  Kind kind;
  const char* reportText;  // column 0 of the report
  const char* fiveB;       // appended with "Display 5B Code"
  int32_t reportPair;
  const char* labelText;  // DataConv
  ColorSource labelColor;
  bool endsStream;  // an end-of-stream delimiter of a frame
};

constexpr KindInfo kKinds[16] = {
    {Kind::Gap, nullptr, nullptr, pair::kNone, nullptr, color::kNothingChosen, false},
    {Kind::Commit, "SYNC_COMMIT", "(0x18)", pair::kCommit, "COMMIT", color::kCommit, false},
    {Kind::Ssd, "SSD", "(0x04)", pair::kSsd, "SSD", color::kSsd, false},
    {Kind::Beacon, "BEACON", "(0x08)", pair::kBeacon, "BEACON", color::kBeacon, false},
    {Kind::EsdErr, "ESD ERR", "(0x11)", pair::kError, "ESDERR", color::kError, true},
    {Kind::EsdHb, "ESD HB", "(0x0D)", pair::kEsdHb, "ESDHB", color::kEsdHb, true},
    {Kind::EsdOk, "ESD OK", "(0x07)", pair::kEsdOk, "ESDOK", color::kEsdOk, true},
    {Kind::EsdBrs, "ESD BRS", "(0x07)", pair::kEsdBrs, "ESDBRS", color::kEsdBrs, true},
    {Kind::EsdJab, "ESD JAB", "(0x19)", pair::kEsdJab, "ESDJAB", color::kEsdJab, true},
    {Kind::Silence, "SLIENCE", "(0x1F)", pair::kSilence, "SLIENCE", color::kSilence, false},
    {static_cast<Kind>(0xA), nullptr, nullptr, pair::kNone, nullptr, color::kNothingChosen, false},
    {static_cast<Kind>(0xB), nullptr, nullptr, pair::kNone, nullptr, color::kNothingChosen, false},
    {static_cast<Kind>(0xC), nullptr, nullptr, pair::kNone, nullptr, color::kNothingChosen, false},
    {Kind::FrameByte, nullptr, nullptr, pair::kMacData, nullptr, color::kMacData, false},
    {Kind::Nit, "NIT", nullptr, pair::kBeacon, "NIT", color::kNit, false},
    {Kind::CodeGroup, "UNKNOWN", nullptr, pair::kError, nullptr, color::kError, false},
};

constexpr bool KindsInOrder() {
  for (uint32_t i = 0; i < 16; ++i)
    if (static_cast<uint32_t>(kKinds[i].kind) != i) return false;
  return true;
}
static_assert(KindsInOrder(), "kKinds is indexed by the kind's value");

constexpr const KindInfo& InfoOf(Kind kind) { return kKinds[static_cast<uint32_t>(kind) & 0xF]; }
constexpr const KindInfo& InfoOfCode(uint32_t code) { return kKinds[code >> 28]; }

// The PHY symbols, kinds 1 to 9: a fixed text in the report and the label.
constexpr bool IsPhySymbol(Kind kind) { return kind >= Kind::Commit && kind <= Kind::Silence; }
constexpr bool EndsStream(uint32_t code) { return InfoOfCode(code).endsStream; }

}  // namespace item
}  // namespace lx
