#include "resources/resource_bundle.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE declares the rcc functions at the scope it appears in, so
// it is used outside any namespace. Calling them also keeps the bundle's
// object file in every program that links the static library and opens a
// dialog.
static void InitBundle() { Q_INIT_RESOURCE(lx_dialog_resources); }
static void CleanupBundle() { Q_CLEANUP_RESOURCE(lx_dialog_resources); }

namespace lx {

void RegisterResourceBundle() { InitBundle(); }
void UnregisterResourceBundle() { CleanupBundle(); }

}  // namespace lx
