// Fuzzes the analog inputs and what follows them: any input either reads
// as a scope CSV, a WAV file or raw samples and becomes a well-formed
// capture whose signal can be measured, or gives a HostError; nothing else
// may happen.
#include <cstdint>
#include <string_view>

#include "host/analysis/signal_quality.h"
#include "host/capture/analog/analog_capture.h"
#include "host/capture/analog/raw_analog_reader.h"
#include "host/capture/analog/scope_csv_reader.h"
#include "host/capture/analog/wav_reader.h"
#include "host/error.h"
#include "tests/fuzz/capture_check.h"

namespace {

void Digitize(const lxhost::AnalogTrace& trace) {
  if (trace.SampleCount() == 0 || trace.sampleRate <= 0) return;
  std::vector<lxhost::DigitizedChannel> channels;
  lxfuzz::CheckCapture(lxhost::DigitizeTrace(trace, "fuzz", {}, &channels));
  for (size_t c = 0; c < channels.size(); ++c)
    lxhost::AnalyzeSignal(trace.channels[c], trace.sampleRate, trace.unit, channels[c].levels, channels[c].edges, {});
}

template <typename Read>
void Try(Read read) {
  try {
    Digitize(read());
  } catch (const lxhost::HostError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Try([&] { return lxhost::ReadScopeCsv(bytes, "fuzz.csv", 1'000'000'000); });
  Try([&] { return lxhost::ReadWav(bytes, "fuzz.wav"); });
  Try([&] { return lxhost::ReadRawAnalog(bytes, "fuzz.raw", ":format=S8:numchannels=2", 1'000'000'000); });
  return 0;
}
