// The module's application object. Its initialise creates the global
// decoder instance and its exit destroys it; no entry point calls either, so
// GetPluginInfo alone creates the instance, which lives until unload.
#pragma once

#include "frame/win_app.h"

namespace lx {

class CLxXBase_T1SApp : public CWinApp {
 public:
  int InitInstance() override;
  int ExitInstance() override;
};

CLxXBase_T1SApp& TheApp();

}  // namespace lx
