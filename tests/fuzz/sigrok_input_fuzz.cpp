// Fuzzes the captures that libsigrok's csv and binary input modules import,
// through LoadCapture: any input either reads into a well-formed capture or
// gives a HostError; a hang or a blow-up of memory is a finding too (run
// with -timeout and -rss_limit_mb).
//
// Input: one byte that picks the format and its options, then the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/capture/capture_loader.h"
#include "host/error.h"
#include "tests/fuzz/capture_check.h"

namespace {

// The formats, with options of each type libsigrok's modules take.
constexpr const char* kFormats[] = {
    "csv",
    "csv:header=false",
    "csv:column_formats=t,l,l:start_line=2",
    "csv:single_column=1:first_column=1:logic_channels=8",
    "csv:column_formats=-,4b",
    "binary:numchannels=1",
    "binary:numchannels=8:samplerate=1M",
    "binary:numchannels=128",
    "binary:numchannels=200",
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

const std::string& FilePath() {
  static const std::string path = [] {
    char name[] = "sigrok_input_fuzz_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}

bool WriteFile(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(FilePath().c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !WriteFile(data + 1, size - 1)) return 0;
  const char* format = kFormats[data[0] % kFormatCount];
  try {
    lxfuzz::CheckCapture(lxhost::LoadCapture(FilePath(), lxhost::LoadOptions{100'000'000, format}));
  } catch (const lxhost::HostError&) {
  }
  return 0;
}
