#include "host/decode/interrupt_guard.h"

namespace lxhost {

namespace {

int32_t* activeFlag = nullptr;
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
  interrupted = 1;
  if (activeFlag) __atomic_store_n(activeFlag, 1, __ATOMIC_RELAXED);
}

}  // namespace

InterruptGuard::InterruptGuard(int32_t* abortFlag) {
  activeFlag = abortFlag;
  interrupted = 0;
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the program
  sigaction(SIGINT, &action, &previous_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previous_, nullptr);
  activeFlag = nullptr;
}

bool InterruptGuard::Interrupted() const { return interrupted != 0; }

}  // namespace lxhost
