#include "host/capture/out_of_memory.h"

namespace lxhost {

std::string OutOfMemoryText(const Capture& capture, const std::string& progress) {
  constexpr size_t kMiB = size_t{1} << 20;
  const size_t held = capture.Runs().capacity() * sizeof(Run);
  return "out of memory after " + progress + ", with " + std::to_string(capture.RunCount()) +
         " runs of constant samples held (" + std::to_string(held / kMiB) + " MiB, " +
         std::to_string(sizeof(Run)) + " bytes a run): raise the memory limit (ulimit -v) or cut the "
         "capture to the part to decode";
}

}  // namespace lxhost
