// From the plug-in's items to the activities of the line.
//
// A BEACON is a run of two or more N items that the line decoder closes
// with a gap item at its end (the line fell quiet); N items inside a burst
// (a collision's garbage) are code-group errors of that transmission, and
// a lone N is noise. A transmission starts with COMMIT or SSD and ends
// where the next one starts after a quiet hole: 120 ns or more after a
// frame's end (the decoder needs over 100 ns of quiet to see a line
// break), more than three code groups after the decoder lost the frame
// (NIT, a misplaced symbol: it hunts through the rest of the burst and
// writes nothing). A gap item alone ends nothing: the decoder writes one
// after every frame, also between the frames of a burst. A frame of a PLCA
// burst ends with ESD BRS and ESD OK (R R), the COMMIT that follows keeps
// the transmission open, and a burst that ran out of frames ends with ESD
// HB and ESD OK after its COMMIT.
#include <algorithm>
#include <optional>

#include "host/analysis/plca_analysis.h"

namespace lxhost::plca {

namespace {

constexpr int64_t kCodeGroupPs = 400'000;  // 5 bits at 12.5 MBd
constexpr int64_t kByteItemPs = 2 * kCodeGroupPs;
constexpr int64_t kQuietHolePs = 120'000;
constexpr int64_t kLostFrameHolePs = 3 * kCodeGroupPs;
constexpr uint32_t kBeaconNext = 0x30000000;  // an N after the first of a run
constexpr int kPlainBytesBeforeSfd = 6;       // 5 preamble bytes after the SSD, SFD

constexpr int64_t kPsPerSecond = 1'000'000'000'000;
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

bool EndsFrame(uint32_t code) {
  const uint32_t kind = KindOf(code);
  return kind == kEsdErr || kind == kEsdOk || kind == kEsdBrs || kind == kEsdJab;
}

// Items after which the line decoder hunts inside the burst: a NIT, an H
// or J inside a frame (an SSD item after the frame's bytes or code groups),
// a data group in the wrong place (sub-kind 1), or a T or R in the wrong
// place (a code-group item of the T or R group, which no data group is).
bool LosesFrame(uint32_t code, uint32_t previousKind) {
  constexpr uint32_t kGroupT = 0x0D;
  constexpr uint32_t kGroupR = 0x07;
  const uint32_t kind = KindOf(code);
  if (kind == kNit) return true;
  if (kind == kSsd) return previousKind == kFrameByte || previousKind == kFlushed;
  if (kind != kFlushed) return false;
  const uint32_t group = (code >> 8) & 0x1F;
  return SubKindOf(code) == 1 || group == kGroupT || group == kGroupR;
}

class ActivityBuilder {
 public:
  ActivityBuilder(const uint32_t* codes, const int64_t* positions, size_t count, int64_t sampleRate)
      : codes_(codes), positions_(positions), count_(count), sampleRate_(sampleRate),
        psPerSample_(kPsPerSecond % sampleRate == 0 ? kPsPerSecond / sampleRate : 0) {}

  std::vector<BusActivity> Build(size_t* noise) {
    for (size_t i = 0; i < count_;) i = KindOf(codes_[i]) == kBeacon ? TakeBeaconRun(i) : TakeItem(i);
    Close();
    *noise = noise_;
    return std::move(activities_);
  }

 private:
  // Whole picoseconds per sample when the rate divides 10^12 (100 MS/s:
  // 10,000), else 0 and the exact product.
  int64_t Ps(int64_t position) const {
    if (psPerSample_) return position * psPerSample_;
    return static_cast<int64_t>(static_cast<__int128>(position) * kPsPerSecond / sampleRate_);
  }

  // Where item i ends: at the next item, or one code group (a byte item:
  // two) after its start when the next item is further away.
  int64_t ItemEndPs(size_t i) const {
    const int64_t own = Ps(positions_[i]) + ItemLengthPs(codes_[i]);
    return i + 1 < count_ ? std::min(own, Ps(positions_[i + 1])) : own;
  }

  // Items i.. of one N run; returns the index after it.
  size_t TakeBeaconRun(size_t i) {
    size_t last = i;
    while (last + 1 < count_ && codes_[last + 1] == kBeaconNext) ++last;
    const int64_t endPs = Ps(positions_[last]) + kCodeGroupPs;
    // The gap after it: the line fell quiet, or the range ended.
    const bool closedByQuiet = last + 1 < count_ && codes_[last + 1] == 0 &&
                               (Ps(positions_[last + 1]) <= endPs + kCodeGroupPs || last + 2 == count_);
    const int groups = static_cast<int>(last - i + 1);
    if (!closedByQuiet && transmission_) {  // inside a burst
      current_.codeGroupErrors += groups;
      current_.endPs = std::max(current_.endPs, ItemEndPs(last));
      current_.endKnown = false;
      previousKind_ = kBeacon;
    } else if (!closedByQuiet || groups < 2) {
      ++noise_;  // a receiver needs two N in a row
    } else {
      Close();
      BusActivity beacon;
      beacon.kind = BusActivity::Kind::Beacon;
      beacon.startPs = Ps(positions_[i]);
      beacon.endPs = ItemEndPs(last);
      beacon.beaconGroups = groups;
      activities_.push_back(beacon);
    }
    return last + 1;
  }

  size_t TakeItem(size_t i) {
    const uint32_t code = codes_[i];
    if (code == 0) return i + 1;
    const int64_t start = Ps(positions_[i]);
    const int64_t hole = transmission_ ? start - current_.endPs : 0;
    if (transmission_ && StartsTransmission(code) && hole >= (lostFrame_ ? kLostFrameHolePs : kQuietHolePs)) Close();
    if (!transmission_) Open(start);
    current_.endPs = std::max(current_.endPs, ItemEndPs(i));
    current_.cut = i + 2 >= count_;  // only the range end's gap item follows
    lostFrame_ = LosesFrame(code, previousKind_);
    current_.endKnown = EndsFrame(code);
    MeasureBurstGap(code, start, ItemEndPs(i));
    Count(code);
    if (EndsFrame(code)) EndFrame();
    previousKind_ = KindOf(code);
    return i + 1;
  }

  // From a frame's end to the SSD's H of the next frame in the burst, less
  // the SSD's two J.
  void MeasureBurstGap(uint32_t code, int64_t startPs, int64_t endPs) {
    if (EndsFrame(code)) {
      frameEndPs_ = endPs;
    } else if (KindOf(code) == kSsd && frameEndPs_) {
      current_.maxBurstGapPs = std::max(current_.maxBurstGapPs, startPs - *frameEndPs_ - 2 * kCodeGroupPs);
      frameEndPs_.reset();
    }
  }

  // A frame is counted once, at its SFD (the Ethernet view), at the first
  // of its run of flushed code groups, or else at the ESDERR or ESDJAB that
  // ends it (the plain byte list of an ESDERR frame has no SFD item); it is
  // bad once, whatever number of its items say so.
  void Count(uint32_t code) {
    switch (KindOf(code)) {
      case kFrameByte:
        CountByte(code);
        break;
      case kEsdErr:
        CountFrameOnce();
        MarkBad();
        ++current_.esdErr;
        break;
      case kEsdJab:
        CountFrameOnce();
        MarkBad();
        ++current_.jabber;
        break;
      case kNit:
        ++current_.codeGroupErrors;
        break;
      case kFlushed:
        ++current_.codeGroupErrors;
        if (previousKind_ != kFlushed) {  // the first code group of a flushed frame
          CountFrame();
          MarkBad();
        }
        break;
      default:
        break;
    }
  }

  void CountFrame() {
    ++current_.frames;
    frameCounted_ = true;
    frameBad_ = false;
  }
  void CountFrameOnce() {
    if (!frameCounted_) CountFrame();
  }
  void MarkBad() {
    if (!frameBad_) ++current_.badFrames;
    frameBad_ = true;
  }

  // A plain byte list (a frame ended by ESD K) begins with the first byte
  // after the SSD: its preamble rest and SFD are no frame bytes.
  void CountByte(uint32_t code) {
    const uint32_t sub = SubKindOf(code);
    if (sub == kSfd) CountFrame(), sfdSeen_ = true;
    if (sub == kPreamble || sub == kSfd) return;
    if (!sfdSeen_ && plainBytesBeforeSfd_ < kPlainBytesBeforeSfd) {
      ++plainBytesBeforeSfd_;
      return;
    }
    ++current_.bytes;
    if (sub == kFcsBad) MarkBad();
    if (sub == kSourceAddress) {
      if (code & kFieldFirst) macBytes_ = 0, mac_ = 0;
      mac_ = (mac_ << 8) | (code & 0xFF);
      if (++macBytes_ == 6) current_.sourceMacs.push_back(mac_);
    }
  }

  void Open(int64_t startPs) {
    current_ = BusActivity{};
    current_.startPs = startPs;
    current_.endPs = startPs;
    transmission_ = true;
    frameEndPs_.reset();
    previousKind_ = kGap;
    EndFrame();
  }

  void EndFrame() {
    frameCounted_ = frameBad_ = sfdSeen_ = false;
    plainBytesBeforeSfd_ = 0;
  }

  void Close() {
    if (!transmission_) return;
    transmission_ = false;
    lostFrame_ = false;
    activities_.push_back(std::move(current_));
  }

  const uint32_t* codes_;
  const int64_t* positions_;
  size_t count_;
  int64_t sampleRate_;
  int64_t psPerSample_;
  std::vector<BusActivity> activities_;
  BusActivity current_;
  bool transmission_ = false;  // current_ is open
  bool lostFrame_ = false;     // the latest item left the decoder hunting inside a burst
  uint32_t previousKind_ = kGap;  // of the open transmission's latest item
  bool frameCounted_ = false;  // the frame being received is counted
  bool frameBad_ = false;      // and counted bad
  bool sfdSeen_ = false;       // its bytes are the Ethernet view
  int plainBytesBeforeSfd_ = 0;
  std::optional<int64_t> frameEndPs_;  // of the last frame of the open transmission
  size_t noise_ = 0;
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
