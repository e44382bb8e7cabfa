#include "host/decode/interrupt_guard.h"

#include <string>

#include "host/table_lookup.h"

namespace lxhost {

namespace {

int32_t* activeFlag = nullptr;
volatile std::sig_atomic_t firstSignal = 0;
int depth = 0;  // guards alive, one inside the other

extern "C" void OnInterrupt(int signal) {
  if (firstSignal == 0) firstSignal = signal;
  if (activeFlag) __atomic_store_n(activeFlag, 1, __ATOMIC_RELAXED);
}

struct SignalText {
  int signal;
  const char* name;
};
constexpr SignalText kSignalNames[] = {
    {SIGINT, "SIGINT (Ctrl-C)"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
    {SIGXFSZ, "SIGXFSZ (file size limit)"},
};

}  // namespace

InterruptGuard::InterruptGuard(int32_t* abortFlag) : outerFlag_(activeFlag), nested_(depth > 0) {
  ++depth;
  if (abortFlag) activeFlag = abortFlag;
  // A signal that came under an outer guard stays recorded and stops the
  // inner run at once.
  if (!nested_) firstSignal = 0;
  if (firstSignal && abortFlag) __atomic_store_n(abortFlag, 1, __ATOMIC_RELAXED);
  for (size_t i = 0; i < kSignalCount; ++i) {
    // A signal the caller ignores (nohup, or a shell's trap '' XFSZ) stays
    // ignored: a write past the file size limit then fails with EFBIG, and
    // its writer says so.
    sigaction(kSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A second SIGINT, SIGTERM or SIGHUP ends the program.
    action.sa_flags = kSignals[i] == SIGXFSZ ? 0 : SA_RESETHAND;
    sigaction(kSignals[i], &action, &previous_[i]);
  }
}

InterruptGuard::~InterruptGuard() {
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  activeFlag = outerFlag_;
  --depth;
}

int InterruptGuard::Signal() const { return firstSignal; }

RunInterrupted::RunInterrupted(int signal)
    : std::runtime_error(std::string("stopped by ") + SignalName(signal)), signal_(signal) {}

const char* SignalName(int signal) {
  const SignalText* entry = FindBy(kSignalNames, &SignalText::signal, signal);
  return entry ? entry->name : "a signal";
}

}  // namespace lxhost
