// Reads a sigrok session file (.sr) straight from its zip archive: the
// logic members are inflated whole with libdeflate (about four times as
// fast as zlib on logic data) and turned into runs 8 bytes at a time
// (SampleRuns), for the same runs, channel names, rate and end as
// libsigrok's session path gives. Sessions that SessionLayout does not
// describe are read through libsigrok (ReadSigrokSession).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/capture.h"
#include "host/capture/sample_runs.h"
#include "host/capture/sigrok_reader.h"

namespace lxhost {

// What a session holds besides its runs.
struct SessionInfo {
  std::vector<std::string> channels;  // logic channel names, by index
  uint64_t sampleRate = 0;            // 0: none given
  int64_t samples = 0;                // the end of the capture
};

// Pushes the session's runs into `sink` and returns the rest; nothing when
// the session is one for libsigrok to read (the sink then got nothing).
// Throws HostError (FileFormat) for a logic member that cannot be read
// whole (a damaged deflate stream or CRC), naming the member.
std::optional<SessionInfo> PushSessionRuns(const std::string& path, const RunBatchSink& sink);

// The session as a capture through PushSessionRuns, or nothing as above.
// Throws HostError as ReadSigrokSession does.
std::optional<Capture> ReadSessionDirect(const std::string& path, const SigrokOptions& options = {});

// The checks of CheckSessionArchive, then ReadSessionDirect, else
// ReadSigrokSession.
Capture ReadSessionFile(const std::string& path, const SigrokOptions& options = {});

}  // namespace lxhost
