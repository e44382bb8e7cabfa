// The PLCA schedule of a 10BASE-T1S segment, reconstructed from the items
// that the plug-in decoded: cycles opened by the coordinator's BEACON,
// transmit opportunities (TOs) counted from it, the node ID of every
// transmission, a table per node and the diagnostics of a misconfigured
// bus. The timing rules are those of the README's PLCA section.
//
//   PlcaSettings settings;                 // to_timer 32 bit times, ...
//   PlcaAnalysis a = AnalyzePlca(codes, positions, count, sampleRate, settings);
//
// Times are picoseconds from the capture start (sample position 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lxhost::plca {

constexpr int64_t kBitTimePs = 100'000;  // one bit time at 10 Mb/s

// What the nodes are configured with (the Linux ethtool PLCA names).
struct PlcaSettings {
  int toTimer = 32;                 // bit times of an idle TO, 1..255
  std::optional<int> nodeCount;     // what the coordinator should have, if known
  int burstCount = 0;               // extra frames a node may send in its TO
  int burstTimer = 128;             // bit times a node may wait between burst frames
};

// One activity on the line: a BEACON run or a transmission, from the items.
struct BusActivity {
  enum class Kind { Beacon, Transmission };
  Kind kind = Kind::Transmission;
  int64_t startPs = 0;
  int64_t endPs = 0;
  bool cut = false;          // the decoded range ended inside it
  // Whether the items show where it ended: a frame ending (ESD R, ESD K,
  // R alone, ESDJAB) last. After a NIT, a misplaced symbol or a group the
  // decoder leaves alone, the rest of the burst writes no items.
  bool endKnown = true;
  int beaconGroups = 0;      // N code groups (BEACON)
  int frames = 0;            // frames begun (transmission)
  int badFrames = 0;         // ended otherwise than ESD R, or with a failing FCS
  int64_t bytes = 0;         // frame bytes after the SFD, FCS included
  int codeGroupErrors = 0;   // NIT items and code groups of frames flushed unfinished
  int esdErr = 0;            // frames ended by ESD, K
  int jabber = 0;            // ESDJAB endings
  int64_t maxBurstGapPs = 0; // longest COMMIT between a frame's end and the next frame's SSD
  std::vector<uint64_t> sourceMacs;  // of its frames, in order (48 bits)
};

struct Cycle {
  size_t index = 0;
  int64_t beaconPs = 0;
  int64_t beaconEndPs = 0;
  std::optional<int64_t> lengthPs;  // to the next BEACON; none for the last
  int tos = 0;                      // TOs that elapsed (counted to the next BEACON)
  int transmissions = 0;
  bool misplacedBeacon = false;     // the next BEACON came inside a TO
};

struct Transmission {
  std::optional<size_t> cycle;  // none before the first BEACON, or without PLCA
  int nodeId = -1;              // the TO it started in; -1 without a cycle
  int64_t startPs = 0;
  int64_t endPs = 0;
  bool endKnown = true;
  int64_t offsetPs = 0;         // from the start of its TO
  int idleTosBefore = 0;        // idle TOs between the previous activity and it
  bool cut = false;
  int frames = 0;
  int badFrames = 0;
  int64_t bytes = 0;
  int codeGroupErrors = 0;
  int esdErr = 0;
  int jabber = 0;
  int64_t maxBurstGapPs = 0;
  std::vector<uint64_t> sourceMacs;  // distinct, in order of appearance
};

// Bursts that break the burst settings: more frames in one TO than
// --burst-count allows, or a wait between frames longer than --burst-timer.
struct BurstBreaches {
  size_t overCount = 0;
  size_t overTimer = 0;
  std::optional<size_t> firstCycle;
  int nodeId = -1;  // of the first
};

struct Spread {
  int64_t min = 0;
  int64_t median = 0;
  int64_t max = 0;
};

struct NodeSummary {
  int nodeId = 0;
  std::vector<uint64_t> macs;
  size_t transmissions = 0;
  int64_t frames = 0;
  int64_t bytes = 0;
  int64_t badFrames = 0;
  int64_t burstFrames = 0;  // frames after the first of a transmission
  double busShare = 0;      // of the time from the first BEACON to the range end
  size_t firstCycle = 0;    // of its first and last transmission: a node that
  size_t lastCycle = 0;     // dropped out stops early
  Spread latencyPs;         // transmission start from its cycle's BEACON
};

enum class DiagnosticKind {
  DuplicateId,
  SecondCoordinator,
  NodeCountTooSmall,
  ToTimerMismatch,
  Jabber,
  PlcaOff,
  EmptyCycle,
};

struct Diagnostic {
  DiagnosticKind kind;
  std::optional<size_t> firstCycle;
  int nodeId = -1;      // -1: not tied to one node
  size_t count = 0;     // occurrences
  int64_t firstPs = 0;  // time of the first occurrence
  std::string text;
};

struct PlcaAnalysis {
  PlcaSettings settings;
  int64_t rangeStartPs = 0;
  int64_t rangeEndPs = 0;
  size_t singleBeacons = 0;   // N runs of one N or inside a burst: noise, no cycle
  size_t beforeFirstBeacon = 0;  // transmissions before the first cycle
  std::vector<Cycle> cycles;
  std::vector<Transmission> transmissions;
  std::vector<NodeSummary> nodes;  // by node ID
  std::vector<Diagnostic> diagnostics;
  // Cycle figures over the cycles with a known length.
  std::optional<Spread> cycleLengthPs;
  std::optional<Spread> tosPerCycle;
  size_t emptyCycles = 0;
  BurstBreaches bursts;
};

// The activities of the line in the items (positions ascending).
std::vector<BusActivity> BusActivities(const uint32_t* codes, const int64_t* positions, size_t count,
                                       int64_t sampleRate, size_t* singleBeacons);

// How far a start or a BEACON may lie from a TO boundary and still be on it.
constexpr int64_t kToleranceBitTimes = 4;
// A transmission longer than this is jabber.
constexpr int64_t kJabberPs = 2'000'000'000;

// The whole analysis. `settings.toTimer` must be at least 1.
PlcaAnalysis AnalyzePlca(const uint32_t* codes, const int64_t* positions, size_t count, int64_t sampleRate,
                         const PlcaSettings& settings);

// The schedule from the activities; what AnalyzePlca does after BusActivities.
// Fills cycles and transmissions, then the node table and the diagnostics.
PlcaAnalysis AnalyzeActivities(const std::vector<BusActivity>& activities, int64_t rangeStartPs,
                               int64_t rangeEndPs, const PlcaSettings& settings);

// The node table and the diagnostics of a schedule (part of AnalyzeActivities).
std::vector<NodeSummary> NodeTable(const PlcaAnalysis& analysis);
std::vector<Diagnostic> Diagnose(const PlcaAnalysis& analysis);

// Smallest, median (the upper one of an even count) and largest of a
// non-empty list.
Spread MedianSpread(std::vector<int64_t> values);

// "duplicate_id", ...: the names other tools read.
const char* DiagnosticName(DiagnosticKind kind);

// "02:00:00:00:00:01"
std::string MacText(uint64_t mac);

}  // namespace lxhost::plca
