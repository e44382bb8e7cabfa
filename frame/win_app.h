// Stand-in for the application base class of the Windows framework that the
// module's application object derives from: two virtual operations,
// initialise (returns 1) and exit (returns 0).
#pragma once

namespace lx {

class CWinApp {
 public:
  virtual ~CWinApp() = default;
  virtual int InitInstance() { return 1; }
  virtual int ExitInstance() { return 0; }
};

}  // namespace lx
