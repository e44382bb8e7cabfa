// Helpers shared by the dialog tests: widgets by object name, the default
// locale for one test, and acting on a modal dialog from inside its exec().
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <stdexcept>
#include <string>

namespace lxtest {

// The child of `root` with this object name; throws when there is none, so a
// renamed widget fails the test that looks for it.
template <typename Widget>
Widget* Child(const QWidget* root, const char* name) {
  auto* widget = root->findChild<Widget*>(QString::fromLatin1(name));
  if (!widget) throw std::runtime_error(std::string("no widget named ") + name);
  return widget;
}

// Sets the default locale and puts the previous one back at scope exit.
class ScopedDefaultLocale {
 public:
  explicit ScopedDefaultLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
  ~ScopedDefaultLocale() { QLocale::setDefault(previous_); }

 private:
  QLocale previous_;
};

// Runs `act` on the modal dialog once exec() has shown it; gives up when no
// dialog appears within `attempts` turns of the event loop.
inline void WhenDialogShown(std::function<void(QDialog*)> act, int attempts = 10000) {
  QTimer::singleShot(0, [act, attempts] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog)
      act(dialog);
    else if (attempts > 0)
      WhenDialogShown(act, attempts - 1);
  });
}

}  // namespace lxtest
