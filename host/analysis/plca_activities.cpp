// From the plug-in's items to the activities of the line. A BEACON run is a
// row of N items; a transmission runs from its first symbol (COMMIT J or
// SSD) to the gap item that the line decoder writes when the line falls
// quiet, or to the next BEACON, or to a start symbol after a quiet hole of
// more than three code groups (a frame ended by ESD, K gets no gap item).
#include <algorithm>

#include "host/analysis/plca_analysis.h"

namespace lxhost::plca {

namespace {

constexpr int64_t kCodeGroupPs = 400'000;  // 5 bits at 12.5 MBd
constexpr int64_t kByteItemPs = 2 * kCodeGroupPs;
constexpr int64_t kQuietHolePs = 3 * kCodeGroupPs;

constexpr uint32_t kRowStart = 1u << 23;
constexpr uint32_t kFieldFirst = 1u << 21;

// Item kinds (bits 31..28) and frame-byte sub-kinds (bits 27..24).
enum Kind : uint32_t {
  kGap = 0x0, kSync = 0x1, kSsd = 0x2, kBeacon = 0x3, kEsdErr = 0x4, kEsd = 0x5, kEsdOk = 0x6,
  kEsdBrs = 0x7, kEsdJab = 0x8, kFrameByte = 0xD, kNit = 0xE, kFlushed = 0xF,
};
enum ByteKind : uint32_t { kPreamble = 1, kSfd = 2, kSourceAddress = 3, kFcsBad = 8 };

uint32_t KindOf(uint32_t code) { return code >> 28; }
uint32_t SubKindOf(uint32_t code) { return (code >> 24) & 0xF; }

int64_t ItemLengthPs(uint32_t code) { return KindOf(code) == kFrameByte ? kByteItemPs : kCodeGroupPs; }

bool StartsTransmission(uint32_t code) { return KindOf(code) == kSync || KindOf(code) == kSsd; }

class ActivityBuilder {
 public:
  ActivityBuilder(const uint32_t* codes, const int64_t* positions, size_t count, int64_t sampleRate)
      : codes_(codes), positions_(positions), count_(count), sampleRate_(sampleRate) {}

  std::vector<BusActivity> Build(size_t* singleBeacons) {
    for (size_t i = 0; i < count_; ++i) Take(i);
    Close();
    *singleBeacons = singleBeacons_;
    return std::move(activities_);
  }

 private:
  int64_t Ps(int64_t position) const {
    return static_cast<int64_t>(static_cast<__int128>(position) * 1'000'000'000'000 / sampleRate_);
  }

  // Where item i ends: at the next item, or one code group (a byte item:
  // two) after its start when the next item is further away.
  int64_t ItemEndPs(size_t i) const {
    const int64_t own = Ps(positions_[i]) + ItemLengthPs(codes_[i]);
    return i + 1 < count_ ? std::min(own, Ps(positions_[i + 1])) : own;
  }

  void Take(size_t i) {
    const uint32_t code = codes_[i];
    if (code == 0) {
      Close();
      return;
    }
    const bool beacon = KindOf(code) == kBeacon;
    const int64_t start = Ps(positions_[i]);
    if (open_ && (beacon != (current_.kind == BusActivity::Kind::Beacon) ||
                  (beacon && (code & kRowStart)) ||
                  (StartsTransmission(code) && start - current_.endPs > kQuietHolePs)))
      Close();
    if (!open_) Open(beacon ? BusActivity::Kind::Beacon : BusActivity::Kind::Transmission, start);
    current_.endPs = ItemEndPs(i);
    current_.cut = i + 2 >= count_;  // only the range end's gap item follows
    if (beacon)
      ++current_.beaconGroups;
    else
      Count(i);
  }

  void Count(size_t i) {
    const uint32_t code = codes_[i];
    switch (KindOf(code)) {
      case kFrameByte:
        CountByte(i);
        break;
      case kEsdErr:
        ++current_.frames;
        ++current_.badFrames;
        ++current_.esdErr;
        break;
      case kEsdJab:
        ++current_.badFrames;
        ++current_.jabber;
        break;
      case kNit:
        ++current_.codeGroupErrors;
        break;
      case kFlushed:
        ++current_.codeGroupErrors;
        if ((code & kFieldFirst) && !(code & kRowStart)) {  // the first code group of a flushed frame
          ++current_.frames;
          ++current_.badFrames;
        }
        break;
      default:
        break;
    }
  }

  void CountByte(size_t i) {
    const uint32_t code = codes_[i];
    const uint32_t sub = SubKindOf(code);
    if (sub == kSfd) {
      ++current_.frames;
      macBytes_ = 0;
    }
    if (sub != kPreamble && sub != kSfd) ++current_.bytes;
    if (sub == kFcsBad && (code & kFieldFirst)) ++current_.badFrames;
    if (sub == kSourceAddress) {
      if (code & kFieldFirst) macBytes_ = 0, mac_ = 0;
      mac_ = (mac_ << 8) | (code & 0xFF);
      if (++macBytes_ == 6) current_.sourceMacs.push_back(mac_);
    }
  }

  void Open(BusActivity::Kind kind, int64_t startPs) {
    current_ = BusActivity{};
    current_.kind = kind;
    current_.startPs = startPs;
    open_ = true;
  }

  void Close() {
    if (!open_) return;
    open_ = false;
    if (current_.kind == BusActivity::Kind::Beacon && current_.beaconGroups < 2) {
      ++singleBeacons_;  // a receiver needs two N in a row
      return;
    }
    activities_.push_back(std::move(current_));
  }

  const uint32_t* codes_;
  const int64_t* positions_;
  size_t count_;
  int64_t sampleRate_;
  std::vector<BusActivity> activities_;
  BusActivity current_;
  bool open_ = false;
  size_t singleBeacons_ = 0;
  uint64_t mac_ = 0;
  int macBytes_ = 0;
};

}  // namespace

std::vector<BusActivity> BusActivities(const uint32_t* codes, const int64_t* positions, size_t count,
                                       int64_t sampleRate, size_t* singleBeacons) {
  size_t noise = 0;
  std::vector<BusActivity> activities =
      sampleRate > 0 ? ActivityBuilder(codes, positions, count, sampleRate).Build(&noise)
                     : std::vector<BusActivity>{};
  if (singleBeacons) *singleBeacons = noise;
  return activities;
}

}  // namespace lxhost::plca
