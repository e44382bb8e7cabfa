#include "host/capture/capture_stream.h"

#include <utility>

namespace lxhost {

CaptureStream::CaptureStream(Capture header, PushRuns pushRuns, std::unique_ptr<RunWindow> window)
    : header_(std::move(header)),
      pushRuns_(std::move(pushRuns)),
      window_(window ? std::move(window) : std::make_unique<RunWindow>()) {}

CaptureStream::~CaptureStream() { Stop(); }

void CaptureStream::Start() {
  if (reader_.joinable()) return;
  reader_ = std::thread([this] {
    try {
      pushRuns_(*window_);
      window_->Finish();
    } catch (const RunWindow::Closed&) {  // stopped from the fetch side
    } catch (...) {
      window_->Fail(std::current_exception());
    }
  });
}

void CaptureStream::Stop() {
  window_->Close();
  if (reader_.joinable()) reader_.join();
}

void CaptureStream::RethrowError() const {
  if (const std::exception_ptr error = window_->Error()) std::rethrow_exception(error);
}

}  // namespace lxhost
