// libFuzzer target: the line decoder fed arbitrary edges and option words
// through the capture reader. The input is a 16-byte header and a list of
// changes; a fake host answers the fetch callbacks from that list, and may
// misbehave on purpose (repeat the position asked, jump backwards).
//
//   byte 0   bit 0 context fetch (cTrWaveLive), bit 1 misbehaving host,
//            bit 2 report into a named mapping, bit 3 ReportProc through
//            the row callback (both only without a context: with one, a
//            report walks on until the host sets the abort flag), bit 4
//            abort after a number of fetches, bit 5 data start and end
//            inside the capture, bit 6 DecodeProc as well (a fresh decoder
//            object with buffers of its own is the slow part of a run)
//   byte 1   sample rate (index into kRates)
//   byte 2   selected channel (signed: negative and > 127 select nothing)
//   3..6     option word 1          7   option word 3, bits 24-31 (no PCAP)
//   8..9     fetches before the abort flag is set
//   10       misbehaviour: bits 5-7 the kind, bits 0-4 its period
//   11..15   cursor markers 1..5 as fractions of the capture
//   16..     one change per byte: bits 0-5 the interval in samples (0: a
//            quiet line of 1000 samples), bit 6 toggles another channel,
//            bit 7 leaves the selected channel as it was
//
// Every input is decoded by Analysis into the global instance and, with
// bit 6, by DecodeProc into a host store; the two item streams must agree
// item for item; each must start with (range start, 0), stay inside the range and, unless the
// run was aborted, end with (range end, 0). Both must also agree item for
// item with the reference decoder (an aborted run with the first items of
// the reference's whole run), except with a misbehaving host: the reader's
// guard against one is not part of the reference. A host that keeps the
// reader busy far beyond the capture counts as a hang.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <QtGlobal>

#include "decoder/item_codes.h"
#include "frame/entry_points.h"
#include "frame/host_records.h"
#include "frame/module_state.h"
#include "frame/vm_xbase_t1s.h"
#include "host/plugin/result_store.h"
#include "tests/decoder/decoded_item.h"
#include "tests/reference/reference_run.h"

namespace {

constexpr size_t kHeaderSize = 16;
constexpr int64_t kQuietSamples = 1000;
constexpr int64_t kTailSamples = 100;

constexpr int64_t kRates[] = {
    100'000'000, 16'000'000,    16'700'000, 25'000'000,    50'000'000,  125'000'000,
    200'000'000, 250'000'000,   300'000'000, 500'000'000,  1'000'000'000, 2'500'000'000,
    10'000'000'000, 0,          -1,          1,             1'000'000'000'000, 2'000'000'000'000,
    std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};

enum class Misbehaviour { RepeatAsked, StepBack, BackToStart, StatelessBack, FarAhead, Count };

void Require(bool condition) {
  if (!condition) std::abort();
}

// The capture and the host's answers.
struct FakeHost {
  std::vector<int64_t> starts;
  std::vector<uint16_t> levels;  // channels 0..15 of each run
  int selected = 0;
  int other = 1;
  int64_t end = 0;

  bool misbehave = false;
  Misbehaviour kind = Misbehaviour::RepeatAsked;
  uint32_t period = 1;
  uint64_t calls = 0;
  uint64_t callLimit = 0;
  uint64_t abortAfter = 0;
  int32_t abortFlag = 0;

  int64_t Fetch(int64_t position, uint8_t* sample) {
    Require(++calls <= callLimit);
    if (abortAfter && calls >= abortAfter) abortFlag = 1;
    const auto it = std::upper_bound(starts.begin(), starts.end(), position);
    const size_t run = it == starts.begin() ? 0 : static_cast<size_t>(it - starts.begin()) - 1;
    std::memset(sample, 0, lx::kSampleVectorSize);
    std::memcpy(sample, &levels[run], sizeof levels[run]);
    const int64_t next = run + 1 < starts.size() ? starts[run + 1] : -1;
    return misbehave ? Misbehave(position, next) : next;
  }

  int64_t Misbehave(int64_t position, int64_t next) {
    const bool now = calls % period == 0;
    switch (kind) {
      case Misbehaviour::RepeatAsked: return now ? position : next;
      case Misbehaviour::StepBack: return now ? position - static_cast<int64_t>(period) : next;
      case Misbehaviour::BackToStart: return now ? 0 : next;
      case Misbehaviour::StatelessBack:
        return position % static_cast<int64_t>(period + 1) == 0 ? position - 7 : next;
      case Misbehaviour::FarAhead: return now ? end + 1000 : next;
      case Misbehaviour::Count: break;
    }
    return next;
  }
};

FakeHost* g_host = nullptr;

int64_t PlainFetch(int64_t position, uint8_t* sample) { return g_host->Fetch(position, sample); }
int64_t ContextFetch(void* context, int64_t position, uint8_t* sample) {
  return static_cast<FakeHost*>(context)->Fetch(position, sample);
}
uint8_t AllowDecode() { return 0; }

int32_t CheckRow(const char* text, uint32_t length) {
  if (!text) return 1;
  Require(length >= 2 && length < 2048 && text[length] == '\0');
  Require(text[length - 2] == '\r' && text[length - 1] == '\n');
  return 1;
}

uint32_t Word(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void SetLevel(uint16_t& levels, int channel, bool high) {
  if (channel < 0 || channel > 15) return;
  levels = static_cast<uint16_t>(high ? levels | 1u << channel : levels & ~(1u << channel));
}

void BuildCapture(FakeHost& host, const uint8_t* changes, size_t count) {
  uint16_t levels = 0;
  host.starts.push_back(0);
  host.levels.push_back(levels);
  int64_t position = 0;
  bool selectedHigh = false, otherHigh = false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = changes[i];
    const int64_t interval = (b & 0x3F) ? (b & 0x3F) : kQuietSamples;
    position += interval;
    if (!(b & 0x80)) SetLevel(levels, host.selected, selectedHigh = !selectedHigh);
    if (b & 0x40) SetLevel(levels, host.other, otherHigh = !otherHigh);
    host.starts.push_back(position);
    host.levels.push_back(levels);
  }
  host.end = position + kTailSamples;
}

void FillSettings(lx::SettingsRecord& s, FakeHost& host, const uint8_t* header) {
  std::memset(&s, 0, sizeof s);
  const uint8_t flags = header[0];
  s.fetch = &PlainFetch;
  s.contextFetch = &ContextFetch;
  s.callbackContext = (flags & 1) ? &host : nullptr;
  s.startCheck = &AllowDecode;
  s.abortFlag = &host.abortFlag;
  s.sampleRate = kRates[header[1] % (sizeof kRates / sizeof kRates[0])];
  s.channelIndex = static_cast<int8_t>(header[2]);
  s.option1 = Word(header + 3);
  s.option3 = (static_cast<uint32_t>(header[7]) << 24) & ~lx::option3::kExportPcap;
  s.markers[0] = host.end;
  for (int m = 1; m <= 5; ++m) s.markers[m] = host.end * header[10 + m] / 255;
  s.markers[6] = host.end / 2;
  if (flags & 0x20) {
    s.dataStart = s.markers[1];
    s.dataEnd = s.markers[2];
  }
  if ((flags & 4) && !s.callbackContext) {
    const std::string name = "lxfuzz_line_" + std::to_string(getpid());
    std::strncpy(s.reportMappingName, name.c_str(), sizeof s.reportMappingName - 1);
  }
}

void StartRun(FakeHost& host) {
  host.calls = 0;
  host.abortFlag = 0;
}

using lx::testing::Item;

// What every decode leaves, whatever the input.
void CheckStream(const std::vector<Item>& items, int64_t rangeStart, int64_t rangeEnd,
                 bool aborted) {
  Require(!items.empty());
  Require(items.front().position == rangeStart && items.front().code == lx::item::kGap);
  for (const Item& item : items) Require(item.position >= rangeStart && item.position <= rangeEnd);
  if (!aborted) Require(items.back().position == rangeEnd && items.back().code == lx::item::kGap);
}

constexpr uint8_t kMisbehavingHost = 0x02;

bool ComparableWithReference(const uint8_t* header) { return (header[0] & kMisbehavingHost) == 0; }

// The reference decoder's items for the capture and settings of a run.
std::vector<Item> ReferenceItems(FakeHost& host, const lx::SettingsRecord& settings) {
  StartRun(host);
  const int channel = settings.channelIndex;
  return lx::reference::DecodeCapture(settings, [&host, channel](int64_t position, bool* level) {
    uint8_t sample[lx::kSampleVectorSize];
    const int64_t next = host.Fetch(position, sample);
    *level = channel >= 0 && channel < lx::kMaxChannels && ((sample[channel / 8] >> (channel % 8)) & 1u);
    return next;
  });
}

// Traps at the first item in which the two differ. A run that the abort
// flag stopped has the first items of the whole run.
void RequireSameItems(const std::vector<Item>& items, const std::vector<Item>& reference, bool aborted = false) {
  Require(aborted ? items.size() <= reference.size() : items.size() == reference.size());
  for (size_t i = 0; i < items.size(); ++i) Require(items[i] == reference[i]);
}

// Item k lasts until item k + 1 begins: positions never run backwards.
void RequireOrderedPositions(const std::vector<Item>& items) {
  for (size_t i = 1; i < items.size(); ++i) Require(items[i - 1].position <= items[i].position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderSize) return 0;
  static const bool ready = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    lx::PluginInfoRecord info{};
    return lx::FillPluginInfo(&info) == 1;
  }();
  Require(ready);

  FakeHost host;
  g_host = &host;
  const uint8_t* header = data;
  host.selected = static_cast<int8_t>(header[2]);
  host.other = (host.selected + 1) & 15;
  BuildCapture(host, data + kHeaderSize, size - kHeaderSize);
  host.misbehave = (header[0] & 2) != 0;
  host.kind = static_cast<Misbehaviour>((header[10] >> 5) % static_cast<int>(Misbehaviour::Count));
  host.period = 1 + (header[10] & 0x1F);
  host.abortAfter = (header[0] & 0x10) ? 1 + (header[8] | header[9] << 8) : 0;
  // Far more fetches than a reader that moves on at least every other
  // fetch needs for the whole capture.
  host.callLimit = 4 * static_cast<uint64_t>(host.end + static_cast<int64_t>(host.starts.size())) + 10'000;

  lx::SettingsRecord settings;
  FillSettings(settings, host, header);

  StartRun(host);
  const int analysisCount = lx::RunAnalysis(&settings);
  const bool analysisAborted = host.abortFlag != 0;
  lx::VmXBase_T1S& global = *lx::GlobalDecoder();
  const int64_t rangeStart = global.RangeStart();
  const int64_t rangeEnd = global.RangeEnd();
  Require(settings.progress >= 0 && settings.progress <= 1000);
  std::vector<Item> analysisItems;
  if (analysisCount > 0) {
    Require(settings.itemCodes && settings.positions);
    for (int i = 0; i < analysisCount; ++i) analysisItems.push_back({settings.positions[i], settings.itemCodes[i]});
    CheckStream(analysisItems, rangeStart, rangeEnd, analysisAborted);
  }
  const bool compare = ComparableWithReference(header);
  std::vector<Item> referenceItems;
  if (compare) referenceItems = ReferenceItems(host, settings);
  // A host that answers the fetches wrongly may make the reader go back.
  if (compare) RequireOrderedPositions(analysisItems);
  if (compare && analysisCount > 0) RequireSameItems(analysisItems, referenceItems, analysisAborted);

  if (!(header[0] & 0x40)) {
    g_host = nullptr;
    return 0;
  }
  lx::SettingsRecord again;
  FillSettings(again, host, header);
  again.reportMappingName[0] = '\0';
  lxhost::HostResultStore store;
  StartRun(host);
  Require(lx::RunDecodeProc(&again, store.Interface()) == 1);
  const bool decodeAborted = host.abortFlag != 0;
  Require(store.Codes().size() == store.Positions().size());
  std::vector<Item> storeItems;
  for (size_t i = 0; i < store.Codes().size(); ++i) storeItems.push_back({store.Positions()[i], store.Codes()[i]});
  CheckStream(storeItems, rangeStart, rangeEnd, decodeAborted);
  if (analysisCount > 0) RequireSameItems(storeItems, analysisItems);
  if (compare) RequireSameItems(storeItems, referenceItems, decodeAborted);

  if ((header[0] & 8) && !again.callbackContext) {
    again.rowCallback = &CheckRow;
    again.progress = 0;
    StartRun(host);
    lx::RunReportProc(&again, store.Interface());
  }
  g_host = nullptr;
  return 0;
}
