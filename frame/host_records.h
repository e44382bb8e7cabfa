// The records that cross the boundary between the host application and the
// plug-in: the settings record, the plug-in info and quick-set records, the
// capture-time record, the host callback types, the result-store interface,
// the registration table and the signatures of the fifteen entry points.
//
// The host fixes every byte offset; the layouts below are checked at compile
// time. Little-endian, 64-bit pointers. This header is shared by the plug-in
// and by our stand-in host (lxhost).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lx {

// --- host callbacks -------------------------------------------------------

// Fills the 16-byte sample vector in effect at `position` (channel c is bit
// c % 8 of byte c / 8) and returns the position of the next change on any
// channel, or -1 when there is none.
using FetchCallback = int64_t (*)(int64_t position, uint8_t* sample);
using ContextFetchCallback = int64_t (*)(void* context, int64_t position, uint8_t* sample);
// Bit 0 of the result set: the run must not decode.
using StartCheckCallback = uint8_t (*)();
// Receives one report line; (nullptr, 0) ends the report.
using RowCallback = int32_t (*)(const char* text, uint32_t length);
// Receives one report line with its row clock (-1 for the header line);
// (context, 0, nullptr, 0) ends the report.
using ContextRowCallback = int32_t (*)(void* context, int64_t clock, const char* text,
                                       uint32_t length);

constexpr int kMarkerCount = 7;           // buffer tail, trigger, cursors A..E
constexpr int kReportNameSize = 32;
constexpr int kSampleVectorSize = 16;     // 128 channels, one bit each
constexpr int kMaxChannels = 128;

// --- settings record --------------------------------------------------------

struct SettingsRecord {
  uint8_t reserved0[24];
  FetchCallback fetch;                    // 24
  StartCheckCallback startCheck;          // 32
  RowCallback rowCallback;                // 40
  ContextFetchCallback contextFetch;      // 48
  ContextRowCallback contextRowCallback;  // 56
  uint8_t reserved64[16];
  int32_t channelCount;                   // 80
  uint8_t reserved84[12];
  int64_t markers[kMarkerCount];          // 96: tail, trigger, A..E
  uint8_t reserved152[4];
  uint32_t deviceFlags;                   // 156
  int32_t defaultsMarker;                 // 160: set to 1 by DefaultSettings
  uint8_t reserved164[20];
  int64_t dataStart;                      // 184
  int64_t dataEnd;                        // 192: 0 means marker 0
  uint8_t reserved200[16];
  void* callbackContext;                  // 216
  uint8_t reserved224[24];
  int32_t dialogResult;                   // 248: 1 OK/Default, 2 Cancel
  uint8_t reserved252[4];
  int64_t sampleRate;                     // 256: samples per second
  char reportMappingName[kReportNameSize];  // 264
  const uint32_t* itemCodes;              // 296: handed back by Analysis
  const int64_t* positions;               // 304: handed back by Analysis
  uint8_t reserved312[12];
  uint32_t labelTextColor;                // 324
  uint32_t labelBackgroundColor;          // 328
  uint32_t labelValue;                    // 332
  uint8_t reserved336[68];
  uint16_t settingsInitialised;           // 404: bit 0
  uint8_t reserved406[2];
  int32_t channelIndex;                   // 408
  uint8_t reserved412[1276];
  uint32_t option1;                       // 1688: decode and report options
  uint32_t option2;                       // 1692: eight colour indices
  uint32_t option3;                       // 1696: export options
  uint8_t reserved1700[148];
  int32_t progress;                       // 1848: 0..1000
  uint8_t reserved1852[4];
  const int32_t* abortFlag;               // 1856: non-zero means stop now
};

static_assert(offsetof(SettingsRecord, fetch) == 24);
static_assert(offsetof(SettingsRecord, startCheck) == 32);
static_assert(offsetof(SettingsRecord, rowCallback) == 40);
static_assert(offsetof(SettingsRecord, contextFetch) == 48);
static_assert(offsetof(SettingsRecord, contextRowCallback) == 56);
static_assert(offsetof(SettingsRecord, channelCount) == 80);
static_assert(offsetof(SettingsRecord, markers) == 96);
static_assert(offsetof(SettingsRecord, deviceFlags) == 156);
static_assert(offsetof(SettingsRecord, defaultsMarker) == 160);
static_assert(offsetof(SettingsRecord, dataStart) == 184);
static_assert(offsetof(SettingsRecord, dataEnd) == 192);
static_assert(offsetof(SettingsRecord, callbackContext) == 216);
static_assert(offsetof(SettingsRecord, dialogResult) == 248);
static_assert(offsetof(SettingsRecord, sampleRate) == 256);
static_assert(offsetof(SettingsRecord, reportMappingName) == 264);
static_assert(offsetof(SettingsRecord, itemCodes) == 296);
static_assert(offsetof(SettingsRecord, positions) == 304);
static_assert(offsetof(SettingsRecord, labelTextColor) == 324);
static_assert(offsetof(SettingsRecord, labelBackgroundColor) == 328);
static_assert(offsetof(SettingsRecord, labelValue) == 332);
static_assert(offsetof(SettingsRecord, settingsInitialised) == 404);
static_assert(offsetof(SettingsRecord, channelIndex) == 408);
static_assert(offsetof(SettingsRecord, option1) == 1688);
static_assert(offsetof(SettingsRecord, option2) == 1692);
static_assert(offsetof(SettingsRecord, option3) == 1696);
static_assert(offsetof(SettingsRecord, progress) == 1848);
static_assert(offsetof(SettingsRecord, abortFlag) == 1856);
static_assert(sizeof(SettingsRecord) == 1864);

// Device flags (offset 156) that the plug-in reads.
namespace device_flag {
constexpr uint32_t kGroupMode = 1u << 1;    // DataConv gets a counted item group
constexpr uint32_t kShortLabels = 1u << 10; // field names without values
constexpr uint32_t kChannelNaming8 = 1u << 8;   // channel spin box naming (dialog)
constexpr uint32_t kChannelNaming11 = 1u << 11;
constexpr uint32_t kChannelNaming12 = 1u << 12;
constexpr uint32_t kChannelNaming16 = 1u << 16;
}  // namespace device_flag

// --- option words -----------------------------------------------------------

// Option word 1 (offset 1688): decode and report options.
namespace option1 {
constexpr int kStartMarkerShift = 28;             // bits 28-31
constexpr int kEndMarkerShift = 24;               // bits 24-27
constexpr uint32_t kMarkerMask = 0xF;
constexpr uint32_t kDisplay5B = 1u << 19;         // "Display 5B Code"
constexpr uint32_t kShowMacData = 1u << 18;       // "Show MAC Data"
constexpr uint32_t kTransportHeader = 1u << 17;   // "Transport Layer Data & Header"
constexpr uint32_t kShowSync = 1u << 16;          // "Show Sync Code"
constexpr uint32_t kHideBeacon = 1u << 15;        // "Hide BEACON"
constexpr uint32_t kMacOnEachRow = 1u << 14;      // "Show MAC fo Each Row" (the host's own spelling)
constexpr uint32_t kDataFilter = 1u << 13;        // "Data Filter:"
constexpr int kBytesPerRowShift = 11;             // bits 11-12: 0 -> 8, 1 -> 16, 2 -> 32
constexpr uint32_t kBytesPerRowMask = 0x3;
constexpr uint32_t kDataLimitMask = 0x7FF;        // bits 0-10

constexpr uint32_t StartMarker(uint32_t word) { return (word >> kStartMarkerShift) & kMarkerMask; }
constexpr uint32_t EndMarker(uint32_t word) { return (word >> kEndMarkerShift) & kMarkerMask; }
constexpr uint32_t BytesPerRowCode(uint32_t word) {
  return (word >> kBytesPerRowShift) & kBytesPerRowMask;
}
constexpr uint32_t DataLimit(uint32_t word) { return word & kDataLimitMask; }
}  // namespace option1

// Option word 2 (offset 1692): eight 4-bit palette indices, top nibble first.
namespace option2 {
constexpr int kBeaconShift = 28;
constexpr int kCommitShift = 24;
constexpr int kEsdBrsShift = 20;
constexpr int kEsdHbShift = 16;
constexpr int kEsdJabShift = 12;
constexpr int kPreambleShift = 8;
constexpr int kSsdShift = 4;
constexpr int kMacDataShift = 0;
constexpr uint32_t ColorIndex(uint32_t word, int shift) { return (word >> shift) & 0xF; }
}  // namespace option2

// Option word 3 (offset 1696): export options.
namespace option3 {
constexpr uint32_t kFcsInByteOrder = 1u << 30;    // "FCS in Byte Order"
constexpr uint32_t kExportPcap = 1u << 29;        // "Export as PCAP"
}  // namespace option3

// What DefaultSettings writes.
namespace defaults {
constexpr uint32_t kOption1 = option1::kShowMacData;  // 0x00040000
constexpr uint32_t kOption2 = 0x09651CDA;
constexpr uint32_t kOption3 = 0;
}  // namespace defaults

// --- plug-in info and quick-set records --------------------------------------

constexpr int kColumnWidthSlots = 40;

struct PluginInfoRecord {
  uint32_t size;             // 0: 176
  uint32_t value4;           // 4: 512
  uint32_t flags;            // 8: 0x4000009C
  uint32_t value12;          // 12: 1
  uint32_t value16;          // 16: 1
  char shortName[16];        // 20: "10Base_T1S"
  uint8_t reserved36[4];
  int32_t* columnWidths;     // 40: the module's column-width list
  uint8_t reserved48[128];
};
static_assert(offsetof(PluginInfoRecord, value4) == 4);
static_assert(offsetof(PluginInfoRecord, flags) == 8);
static_assert(offsetof(PluginInfoRecord, value12) == 12);
static_assert(offsetof(PluginInfoRecord, value16) == 16);
static_assert(offsetof(PluginInfoRecord, shortName) == 20);
static_assert(offsetof(PluginInfoRecord, columnWidths) == 40);
static_assert(sizeof(PluginInfoRecord) == 176);

struct QuickSetRecord {
  int32_t value0;            // 0: 1
  int32_t value4;            // 4: 1600
  int64_t value8;            // 8: 100000000
};
static_assert(offsetof(QuickSetRecord, value4) == 4);
static_assert(offsetof(QuickSetRecord, value8) == 8);
static_assert(sizeof(QuickSetRecord) == 16);

// --- capture-time record (SetMsgInfo 12) ------------------------------------

constexpr uint32_t kCaptureTimeRecordSize = 88;

struct CaptureTimeRecord {
  int32_t size;                  // 0: the requester sets 88
  uint8_t reserved4[12];
  uint64_t samplePeriodPs;       // 16: 0 means no host time
  uint64_t startTimeMs;          // 24: milliseconds since 1970-01-01 UTC
  uint8_t reserved32[16];
  uint64_t startTimeUs;          // 48: microseconds; preferred when non-zero
  uint8_t reserved56[16];
  int64_t referencePosition;     // 72: the position at which the start time holds
  uint8_t reserved80[8];
};
static_assert(offsetof(CaptureTimeRecord, samplePeriodPs) == 16);
static_assert(offsetof(CaptureTimeRecord, startTimeMs) == 24);
static_assert(offsetof(CaptureTimeRecord, startTimeUs) == 48);
static_assert(offsetof(CaptureTimeRecord, referencePosition) == 72);
static_assert(sizeof(CaptureTimeRecord) == kCaptureTimeRecordSize);

// SetMsgInfo message types (low 16 bits of the type).
namespace message {
constexpr uint32_t kDirectory = 0;
constexpr uint32_t kCaptureTime = 12;
constexpr int kDirectoryCapacity = 260;  // 259 characters and the zero
}  // namespace message

// --- result-store interface (DecodeProc, ReportProc) -------------------------

// A table of 64-bit words; word 0 is the store context that every slot gets.
// Stream 0 holds sample positions (8-byte elements), stream 1 item codes (4).
struct ResultStore {
  void* context;                                                  // 0
  void* reserved8;
  void* reserved16;
  void (*clear)(void* context, int32_t stream);                   // 24
  int32_t (*count)(void* context, int32_t stream);                // 32
  int32_t (*afterAppend)(void* context, int32_t stream);          // 40
  void* reserved48;
  void (*append)(void* context, int32_t stream, const void* element);  // 56
  void* reserved64;
  const void* (*element)(void* context, int32_t stream, int64_t index);  // 72
};
static_assert(offsetof(ResultStore, clear) == 24);
static_assert(offsetof(ResultStore, count) == 32);
static_assert(offsetof(ResultStore, afterAppend) == 40);
static_assert(offsetof(ResultStore, append) == 56);
static_assert(offsetof(ResultStore, element) == 72);

constexpr int32_t kPositionStream = 0;
constexpr int32_t kItemCodeStream = 1;

// --- registration table (InitProc) ------------------------------------------

struct RegistrationTable {
  void* context;                                                       // 0
  void (*registerElementSize)(void* context, int32_t stream, int32_t size);  // 8
  void (*registerStream)(void* context, int32_t stream);                 // 16
};
static_assert(offsetof(RegistrationTable, registerElementSize) == 8);
static_assert(offsetof(RegistrationTable, registerStream) == 16);

// --- the entry points -------------------------------------------------------

namespace entry {
using GetPluginInfo = int (*)(PluginInfoRecord* info);
using GetDisplayName = int (*)(char* text);  // 32 bytes
using ChannelName = int (*)(SettingsRecord* settings, int index, char* text, int size);
using GetQuickSetInfo = int (*)(QuickSetRecord* record);
using DefaultSettings = int (*)(SettingsRecord* settings);
using InitProc = int (*)(void* unused, RegistrationTable* table);
using ConfigDialog = int (*)(SettingsRecord* settings);
using Analysis = int (*)(SettingsRecord* settings);
using DecodeProc = int (*)(SettingsRecord* settings, ResultStore* store);
using ReportProc = int (*)(SettingsRecord* settings, ResultStore* store);
using DataConv = int (*)(SettingsRecord* settings, intptr_t item, char* text, int size);
using GetReportColumnStr = int (*)(SettingsRecord* settings, char* text);
using SetMsgInfo = void (*)(uint32_t type, const void* data);
using DrawIt = int (*)();
using DeleteNotify = int (*)();
}  // namespace entry

}  // namespace lx
