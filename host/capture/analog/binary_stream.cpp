/*
 * Opens WAV files and raw dumps as capture streams. Each opener builds a BinaryPasses with a
 * function that locates the samples, then hands it to OpenAnalogStream, which reads the rows
 * through it. The layout is worked out once, in the constructor, so repeated passes decode the
 * same bytes in the same way.
 */
#include "host/capture/analog/binary_stream.h"

#include <functional>
#include <string_view>
#include <utility>

#include "host/capture/analog/binary_samples.h"
#include "host/capture/analog/raw_analog_reader.h"
#include "host/capture/analog/wav_reader.h"

namespace lxhost {

namespace {

class BinaryPasses : public AnalogPasses {
 public:
  // `layout`: where the samples of the file's bytes are.
  BinaryPasses(const std::string& path, const std::function<BinaryLayout(std::string_view)>& layout)
      : file_(path), name_(path), layout_(layout(file_.Text())) {}
  const std::vector<std::string>& ChannelNames() const override { return layout_.channels; }
  size_t Read(AnalogRows& rows) override {
    const std::string_view data = file_.Text().substr(layout_.dataOffset, layout_.dataBytes);
    // Pass counts from the offset it is given and ReadBinaryFrames from the start of data; both
    // are dataOffset, so the progress needs no correction.
    return file_.Pass(layout_.dataOffset, [&](const std::function<void(size_t)>& read) {
      return ReadBinaryFrames(data, layout_.encoding, layout_.channels, name_, rows, read);
    });
  }
  int64_t SampleRate() const override { return layout_.sampleRate; }
  const std::string& Unit() const override { return layout_.unit; }
  std::optional<std::pair<float, float>> FullScale() const override { return FullScaleOf(layout_.encoding); }

 private:
  // Must stay declared before layout_: members are initialised in this order, and the layout is
  // computed from the mapped text.
  PassedFile file_;
  std::string name_;
  BinaryLayout layout_;
};

}  // namespace

std::unique_ptr<CaptureStream> OpenWavStream(const std::string& path, const AnalogOptions& options,
                                             std::unique_ptr<RunWindow> window, AnalogWatcher* watcher) {
  auto passes =
      std::make_unique<BinaryPasses>(path, [&path](std::string_view bytes) { return WavLayout(bytes, path); });
  return OpenAnalogStream(std::move(passes), path, options, std::move(window), watcher);
}

std::unique_ptr<CaptureStream> OpenRawAnalogStream(const std::string& path, const std::string& formatOptions,
                                                   int64_t rate, const AnalogOptions& options,
                                                   std::unique_ptr<RunWindow> window, AnalogWatcher* watcher) {
  // Only the file's size is used here, not its content. Capturing by reference is enough because
  // the constructor calls the function and does not keep it.
  auto passes = std::make_unique<BinaryPasses>(path, [&](std::string_view bytes) {
    return RawAnalogLayout(bytes.size(), path, formatOptions, rate);
  });
  return OpenAnalogStream(std::move(passes), path, options, std::move(window), watcher);
}

}  // namespace lxhost
