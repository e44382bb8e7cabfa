// The command-line names of the option-word bits and of the markers, each
// with the caption the settings dialog gives it. One table per kind of
// setting, one lookup helper each.
#pragma once

#include <cstdint>
#include <string>

namespace lxhost {

// A yes/no bit of option word 1 or 3: --NAME sets it, --no-NAME clears it.
struct OptionBit {
  const char* name;
  int word;  // 1 or 3
  uint32_t bit;
  const char* help;
};

extern const OptionBit kOptionBits[];
extern const size_t kOptionBitCount;

// A marker: its index in the settings record's marker table and the names
// that --from, --to and --marker accept.
struct MarkerName {
  uint32_t index;
  const char* name;
  const char* caption;  // as the dialog's start list names it
};

extern const MarkerName kMarkerNames[];
extern const size_t kMarkerNameCount;

// The index of marker `name` (case-insensitive, or a digit 0..6). Throws
// HostError (Usage) naming the value and the accepted names.
uint32_t MarkerIndex(const std::string& name, const char* flag);

// Option word 1 bits 11-12 for 8, 16 or 32 bytes per row. Throws HostError
// (Usage) for other values.
uint32_t BytesPerRowCode(int bytesPerRow);

// The data limit (bits 0-10, with the "Data Filter" bit 13). Throws
// HostError (Usage) outside 0..2047.
uint32_t DataLimitBits(int limit);

}  // namespace lxhost
