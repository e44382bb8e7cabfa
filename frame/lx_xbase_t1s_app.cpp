#include "frame/lx_xbase_t1s_app.h"

#include "frame/module_state.h"

namespace lx {

int CLxXBase_T1SApp::InitInstance() {
  CreateGlobalDecoder();
  return CWinApp::InitInstance();
}

int CLxXBase_T1SApp::ExitInstance() {
  DestroyGlobalDecoder();
  return CWinApp::ExitInstance();
}

CLxXBase_T1SApp& TheApp() {
  static CLxXBase_T1SApp app;
  return app;
}

namespace {
// The one application object, constructed when the module loads.
[[maybe_unused]] CLxXBase_T1SApp& theApp = TheApp();
}  // namespace

}  // namespace lx
