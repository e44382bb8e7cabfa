// A sigrok session read as a stream (see CaptureStream): the header from
// the archive's metadata and the logic members' sizes, the runs pushed into
// the window by SessionRunReader on the stream's reader thread.
#pragma once

#include <memory>
#include <string>

#include "host/capture/capture_stream.h"
#include "host/capture/sigrok_reader.h"

namespace lxhost {

// Null when the session is one for libsigrok to read, or when its
// positions are to be converted to another rate (--rate other than the
// file's): those are read whole. Throws HostError as CheckSessionArchive
// does; the stream throws what SessionRunReader throws for a damaged
// member. `window`: null for one of the default size.
std::unique_ptr<CaptureStream> OpenSessionStream(const std::string& path, const SigrokOptions& options = {},
                                                 std::unique_ptr<RunWindow> window = nullptr);

}  // namespace lxhost
