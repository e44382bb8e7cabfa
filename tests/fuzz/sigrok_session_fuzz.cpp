// Fuzzes the reading of sigrok session files (.sr): the input is the
// session's metadata text and its logic chunks, separated by NUL bytes,
// made into a zip archive as sigrok writes one and read through
// LoadCapture. Any input either reads into a well-formed capture or gives a
// HostError; a hang or a blow-up of memory is a finding too (run with
// -timeout and -rss_limit_mb). A session that the direct reader takes must
// read through libsigrok's session path into the same runs, channel names,
// rate and end, or fail there with the same message.
//
// Input: METADATA \0 CHUNK [\0 CHUNK ...]. The first byte of each chunk
// after the first picks its number: chunk k+1 or, when the byte is odd, a
// number one higher (a gap).
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/capture/capture_loader.h"
#include "host/capture/session_archive.h"
#include "host/capture/session_reader.h"
#include "host/capture/sigrok_reader.h"
#include "host/error.h"
#include "tests/fuzz/capture_check.h"

namespace {

// The archive, rewritten for each input, in the folder the fuzzer runs in.
const std::string& ArchivePath() {
  static const std::string path = [] {
    char name[] = "sigrok_session_fuzz_XXXXXX.sr";
    const int fd = mkstemps(name, 3);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}

std::vector<std::string_view> Split(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t nul = input.find('\0');
    parts.push_back(input.substr(0, nul));
    if (nul == std::string_view::npos) return parts;
    input.remove_prefix(nul + 1);
  }
}

bool WriteArchive(const std::vector<std::string_view>& parts) {
  int error = 0;
  zip_t* archive = zip_open(ArchivePath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  zip_file_add(archive, "version", zip_source_buffer(archive, "2", 1, 0), ZIP_FL_OVERWRITE);
  zip_file_add(archive, "metadata", zip_source_buffer(archive, parts[0].data(), parts[0].size(), 0),
               ZIP_FL_OVERWRITE);
  unsigned number = 0;
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view chunk = parts[i];
    number += 1;
    if (i > 1 && !chunk.empty()) {
      number += static_cast<unsigned char>(chunk[0]) & 1u;
      chunk.remove_prefix(1);
    }
    const std::string name = "logic-1-" + std::to_string(number);
    zip_file_add(archive, name.c_str(), zip_source_buffer(archive, chunk.data(), chunk.size(), 0),
                 ZIP_FL_OVERWRITE);
  }
  return zip_close(archive) == 0;
}

// A read's capture facts, or its error's text.
struct Outcome {
  std::vector<lxhost::Run> runs;
  std::vector<std::string> channels;
  int64_t rate = 0, end = 0;
  std::string error;
  bool operator==(const Outcome& o) const {
    if (runs.size() != o.runs.size()) return false;
    for (size_t i = 0; i < runs.size(); ++i)
      if (runs[i].start != o.runs[i].start || runs[i].sample != o.runs[i].sample) return false;
    return channels == o.channels && rate == o.rate && end == o.end && error == o.error;
  }
};

Outcome OutcomeOf(const lxhost::Capture& c) {
  return Outcome{c.Runs(), c.ChannelNames(), c.SampleRate(), c.End(), ""};
}

void CompareWithLibsigrok(int64_t rate) {
  const lxhost::SigrokOptions options{rate, ""};
  Outcome direct;
  try {
    lxhost::CheckSessionArchive(ArchivePath());
    std::optional<lxhost::Capture> capture = lxhost::ReadSessionDirect(ArchivePath(), options);
    if (!capture) return;
    direct = OutcomeOf(*capture);
  } catch (const lxhost::HostError& e) {
    direct.error = e.what();
  }
  Outcome sigrok;
  try {
    sigrok = OutcomeOf(lxhost::ReadSigrokSession(ArchivePath(), options));
  } catch (const lxhost::HostError& e) {
    sigrok.error = e.what();
  }
  lxfuzz::Require(direct == sigrok);
}

void ReadOnce(int64_t rate) {
  CompareWithLibsigrok(rate);
  try {
    lxfuzz::CheckCapture(lxhost::LoadCapture(ArchivePath(), lxhost::LoadOptions{rate, "sr"}));
  } catch (const lxhost::HostError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = Split({reinterpret_cast<const char*>(data), size});
  if (!WriteArchive(parts)) return 0;
  ReadOnce(0);
  ReadOnce(100'000'000);
  return 0;
}
