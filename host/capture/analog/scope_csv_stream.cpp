/*
 * Adapts a row scan of a scope CSV to the pass interface that the shared analog stream pulls from:
 * CsvPasses owns both the file and the scan over its text, and each Read runs one file pass that
 * lends the scan a callback for reading on.
 */
#include "host/capture/analog/scope_csv_stream.h"

#include <utility>

#include "host/capture/analog/scope_csv_reader.h"

namespace lxhost {

namespace {

constexpr char kScopeCsvUnit[] = "V";  // what a scope CSV's samples count, as in a whole read's trace

class CsvPasses : public AnalogPasses {
 public:
  CsvPasses(const std::string& path, int64_t rate) : file_(path), scan_(file_.Text(), path, rate) {}
  const std::vector<std::string>& ChannelNames() const override { return scan_.ChannelNames(); }
  size_t Read(AnalogRows& rows) override {
    return file_.Pass(0, [&](const std::function<void(size_t)>& read) { return scan_.Read(rows, read); });
  }
  int64_t SampleRate() const override { return scan_.SampleRate(); }
  const std::string& Unit() const override { return unit_; }
  std::optional<std::pair<float, float>> FullScale() const override { return std::nullopt; }

 private:
  // Must stay declared before scan_: members are built in declaration order, and the scan's
  // constructor takes file_.Text().
  PassedFile file_;
  ScopeCsvScan scan_;
  std::string unit_ = kScopeCsvUnit;
};

}  // namespace

std::unique_ptr<CaptureStream> OpenScopeCsvStream(const std::string& path, int64_t rate,
                                                  const AnalogOptions& options, std::unique_ptr<RunWindow> window,
                                                  AnalogWatcher* watcher) {
  return OpenAnalogStream(std::make_unique<CsvPasses>(path, rate), path, options, std::move(window), watcher);
}

}  // namespace lxhost
