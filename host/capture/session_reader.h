// Reads a sigrok session file (.sr) straight from its zip archive: the
// logic members are inflated whole with libdeflate (two to four times as
// fast as zlib on logic data), a few ahead on threads of their own, and
// turned into runs 64 bytes at a time (SampleRuns), for the same runs,
// channel names, rate and end as libsigrok's session path gives. Sessions
// that SessionLayout does not describe are read through libsigrok
// (ReadSigrokSession).
#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/capture.h"
#include "host/capture/sample_runs.h"
#include "host/capture/session_layout.h"
#include "host/capture/sigrok_reader.h"

namespace lxhost {

// What a session holds besides its runs.
struct SessionInfo {
  std::vector<std::string> channels;  // logic channel names, by index
  uint64_t sampleRate = 0;            // 0: none given
  int64_t samples = 0;                // the end of the capture (from the members' sizes until read)
};

// An open session whose runs can be pushed into a sink.
class SessionRunReader {
 public:
  // Nothing when the session is one for libsigrok to read.
  static std::unique_ptr<SessionRunReader> Open(const std::string& path);
  ~SessionRunReader();
  SessionRunReader(const SessionRunReader&) = delete;
  SessionRunReader& operator=(const SessionRunReader&) = delete;

  const SessionInfo& Info() const { return info_; }
  // Pushes the session's runs into `sink`, in batches. The members are
  // inflated a few ahead, each on a thread of its own; the runs are made
  // and pushed on the calling thread. Throws HostError (FileFormat) for a
  // logic member that cannot be read whole (a damaged deflate stream or
  // CRC), naming the member.
  void Push(const RunBatchSink& sink);

 private:
  struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
  };
  using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

  struct Pending;

  SessionRunReader(std::string path, ArchivePtr archive, SessionLayout layout);
  Pending Start(zip_uint64_t index, const std::string& name, std::vector<std::vector<uint8_t>>& spare);
  void ReadPieces(zip_uint64_t index, const std::string& name, SampleRuns& runs);

  std::string path_;
  ArchivePtr archive_;
  SessionLayout layout_;
  SessionInfo info_;
};

// The session as a capture through SessionRunReader, or nothing when it is
// one for libsigrok. Throws HostError as ReadSigrokSession does, and for a
// damaged logic member.
std::optional<Capture> ReadSessionDirect(const std::string& path, const SigrokOptions& options = {});

// The checks of CheckSessionArchive, then ReadSessionDirect, else
// ReadSigrokSession.
Capture ReadSessionFile(const std::string& path, const SigrokOptions& options = {});

}  // namespace lxhost
