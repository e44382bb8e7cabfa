// Test helpers: a zeroed settings record and collectors for the two row
// callbacks of the report buffer.
#pragma once

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/host_records.h"

namespace lxtest {

inline std::unique_ptr<lx::SettingsRecord> ZeroedSettings() {
  auto settings = std::make_unique<lx::SettingsRecord>();
  std::memset(settings.get(), 0, sizeof(lx::SettingsRecord));
  return settings;
}

inline std::string UniqueMappingName(const char* tag) {
  static int counter = 0;
  return std::string("lxrep_") + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

inline void SetMappingName(lx::SettingsRecord& settings, const std::string& name) {
  std::memset(settings.reportMappingName, 0, sizeof settings.reportMappingName);
  std::strncpy(settings.reportMappingName, name.c_str(), sizeof settings.reportMappingName - 1);
}

// What a row callback received: lines, and whether the end call came.
struct ReceivedLines {
  std::vector<std::string> lines;
  std::vector<int64_t> clocks;
  int endCalls = 0;
  void Clear() { *this = ReceivedLines{}; }
};

// The row callback has no context, so it reports into one global.
inline ReceivedLines& RowCallbackLines() {
  static ReceivedLines lines;
  return lines;
}

inline int32_t CollectRow(const char* text, uint32_t length) {
  if (!text) {
    ++RowCallbackLines().endCalls;
    return 1;
  }
  RowCallbackLines().lines.emplace_back(text, length);
  return 1;
}

inline int32_t CollectContextRow(void* context, int64_t clock, const char* text, uint32_t length) {
  auto& received = *static_cast<ReceivedLines*>(context);
  if (!text) {
    ++received.endCalls;
    return 1;
  }
  received.lines.emplace_back(text, length);
  received.clocks.push_back(clock);
  return 1;
}

}  // namespace lxtest
