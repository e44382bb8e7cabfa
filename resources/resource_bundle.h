// The plug-in's compiled Qt resource bundle: the dialog's three images under
// ":/image/LxCommon/" and its translations under ":/language/lang/".
//
// The bundle registers itself when the library loads and unregisters itself
// when it unloads (rcc's generated static initialiser). Each settings dialog
// registers it again before it builds its widgets and unregisters it in its
// destructor; registering data that is already registered has no effect, so
// the resources are present whenever a dialog exists.
#pragma once

namespace lx {

void RegisterResourceBundle();
void UnregisterResourceBundle();

}  // namespace lx
