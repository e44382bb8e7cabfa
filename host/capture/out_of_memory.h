// The message of a capture reader that ran out of memory: how far it got,
// what the capture held by then, and what to do about it.
#pragma once

#include <string>

#include "host/capture/capture.h"

namespace lxhost {

// "out of memory after `progress`, with N runs of constant samples held
// (M MiB): ...". `progress` says how far the file was read, e.g.
// "12000000 samples" or "line 5 (byte 40 of 300000000)".
std::string OutOfMemoryText(const Capture& capture, const std::string& progress);

}  // namespace lxhost
