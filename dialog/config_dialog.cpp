// ConfigDialog's body: runs the settings dialog modally on the record. The
// host learns the outcome from the record's dialog result and option words.
#include <QApplication>

#include "dialog/xbase_t1s_dlg_qt.h"
#include "frame/entry_points.h"

namespace lx {

// The plug-in never creates the application object: it runs in the host's
// process and on the host's GUI thread. Without a QApplication no widget can
// exist (Qt would abort the process), so the dialog is then refused.
int RunConfigDialog(SettingsRecord* settings) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  auto* dialog = new CXBase_T1SDlgQt(nullptr, settings);
  dialog->exec();
  delete dialog;
  return 1;
}

}  // namespace lx
