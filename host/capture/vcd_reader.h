// Our streaming reader of value change dumps (VCD), as logic analyzers and
// simulators write them.
//
// Supported: $timescale 1, 10 or 100 of s, ms, us, ns, ps, fs; $scope and
// $upscope; $var of the bit types (wire, reg, logic and the other net types)
// of width 1 and wider, each bit its own channel (bit 0 first), up to 128
// channels; identifier codes of any printable characters, an identifier
// declared again being an alias of the first declaration; #time; scalar
// changes 0 1 x z (and the std_logic letters u w l h -); b... vector
// changes; $dumpvars, $dumpall, $dumpon, $dumpoff, $comment. x, z, u, w and
// - read as 0, l as 0 and h as 1. Variables of other types (integer, real,
// event, ...) are accepted and their changes skipped. $date gives the
// capture's start time when it parses.
//
// Sample position = time in timescale units, and sample rate = 1/timescale,
// unless a rate is given: then times are converted to that rate (rounded to
// the nearest sample). A timescale finer than 1 ps is converted to 1 ps,
// since the decoder's time base is a whole number of picoseconds per sample.
// The capture ends at the last #time, or one sample after it when changes
// follow it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/capture/capture.h"
#include "host/capture/capture_stream.h"

namespace lxhost {

struct VcdOptions {
  int64_t rate = 0;  // samples per second; 0: 1/timescale
};

// Throws HostError: FileFormat naming the file, line and what was expected;
// Capture when there is neither a $timescale nor a rate.
Capture ReadVcd(std::string_view text, const std::string& fileName, const VcdOptions& options = {});
// As ReadVcd over the mapped file; FileOpen when it cannot be read.
Capture ReadVcdFile(const std::string& path, const VcdOptions& options = {});
// The file read as a stream: the header at once (as ReadVcdFile would read
// it, with the same errors), the body by the stream's reader thread. Null
// when the capture's end cannot be told from the file's tail, which holds
// more than value changes after the last #time: then read it whole.
// `window`: null for one of the default size.
std::unique_ptr<CaptureStream> OpenVcdStream(const std::string& path, const VcdOptions& options = {},
                                             std::unique_ptr<RunWindow> window = nullptr);

}  // namespace lxhost
