// The one-line summary of a decode run: what the line carried, counted from
// the decoded items, and how fast the plug-in decoded it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/capture/capture.h"

namespace lxhost {

struct DecodeCounts {
  size_t frames = 0;     // ended by ESD followed by R
  size_t fcsGood = 0;
  size_t fcsBad = 0;
  size_t esdErr = 0;     // ESD followed by K
  size_t esdBrs = 0;     // R without ESD
  size_t nit = 0;        // code groups not in the 4B/5B table
  size_t beacons = 0;    // BEACON runs
  size_t aborted = 0;    // frames flushed as raw code groups
};

DecodeCounts CountItems(const uint32_t* codes, size_t count);

// Level changes of `channel` at positions in [from, to): the work the line
// decoder had over that range.
int64_t ChannelEdges(const Capture& capture, int channel, int64_t from, int64_t to);

struct DecodeSpeed {
  int64_t edges = 0;           // level changes of the decoded channel in the range
  double captureSeconds = 0;   // length of the decoded range
  double decodeSeconds = 0;    // wall time of the plug-in's decode call
};

// "12 frames (10 FCS good, 1 bad), 1 ESDERR, 1 ESDBRS, 1 NIT, 9 BEACON,
//  1 aborted; 0.19 M edges in 0.6 ms: 320 M edges/s, 500x real time"
std::string FormatSummary(const DecodeCounts& counts, const DecodeSpeed& speed);

}  // namespace lxhost
