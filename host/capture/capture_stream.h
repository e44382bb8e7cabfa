// A capture read while it is decoded. The header (channels, sample rate,
// start time, end) is read at once; the runs are read by a reader thread
// into a RunWindow, which the plug-in's fetch callbacks read from. Memory
// stays that of the window, whatever the capture's length.
//
// A reader is a function that pushes the capture's runs, in order, into
// the window (RunWindow::AppendRun) and returns at the end of the file; it
// throws what a whole-file reader would throw for a malformed file. The
// thread finishes the window after it, or fails it with the exception.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "host/capture/capture.h"
#include "host/capture/run_window.h"

namespace lxhost {

class CaptureStream {
 public:
  using PushRuns = std::function<void(RunWindow& window)>;

  // `header`: the capture without its runs, End() already the capture's
  // end. `window`: null for a window of the default size.
  CaptureStream(Capture header, PushRuns pushRuns, std::unique_ptr<RunWindow> window = nullptr);
  // Stops the reader.
  ~CaptureStream();
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

  const Capture& Header() const { return header_; }
  RunWindow& Window() { return *window_; }

  // Starts the reader thread; once only.
  void Start();
  // Closes the window (the reader stops at its next chunk) and waits for
  // the reader thread to end. Idempotent.
  void Stop();
  // The reader's failure (a malformed file), rethrown; nothing when it read
  // the file or was stopped.
  void RethrowError() const;

 private:
  Capture header_;
  PushRuns pushRuns_;
  std::unique_ptr<RunWindow> window_;
  std::thread reader_;
};

}  // namespace lxhost
