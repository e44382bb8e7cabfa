#include "host/gui/configure_session.h"

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <optional>

#include "host/plugin/host_session.h"
#include "host/settings/settings_file.h"

// The button icons live in lxhost's own resources (a static library, so
// they are registered by name before the dialog needs them).
static void RegisterHostIcons() { Q_INIT_RESOURCE(host_icons); }

namespace lxhost {

namespace {

constexpr int32_t kDialogResultDone = 1;  // OK (or Default) in the dialog
constexpr uint16_t kInitialisedBit = 1;   // set by OK

void SetDefaultLocale(const std::string& name) {
  if (name.empty()) return;
  const QLocale locale(QString::fromStdString(name));
  if (locale.language() == QLocale::C && name != "C" && name != "POSIX")
    throw HostError(ErrorKind::Usage,
                    "--lang " + name + ": not a locale name such as en_US, zh_CN or zh_TW");
  QLocale::setDefault(locale);
}

constexpr int kGrabPollMs = 20;
constexpr int kGrabPollLimit = 500;  // ten seconds for the window to appear

// Once the dialog's window is on screen: render it to `path` and close it as
// the window's close button does (the record stays as it was).
void GrabDialogWhenShown(const std::string& path, std::optional<std::string>& failure,
                         int attemptsLeft = kGrabPollLimit) {
  QTimer::singleShot(kGrabPollMs, [path, &failure, attemptsLeft] {
    QWidget* dialog = QApplication::activeModalWidget();
    const bool exposed = dialog && dialog->windowHandle() && dialog->windowHandle()->isExposed();
    if (!exposed && attemptsLeft > 0) {
      GrabDialogWhenShown(path, failure, attemptsLeft - 1);
      return;
    }
    if (!dialog) {
      failure = "no dialog appeared to grab for " + path;
      return;
    }
    if (!dialog->grab().save(QString::fromStdString(path), "PNG"))
      failure = "cannot write the screenshot " + path;
    dialog->close();
  });
}

// Qt aborts the process when it cannot reach a display; say what to do
// instead. A chosen platform (QT_QPA_PLATFORM, e.g. offscreen) is trusted.
void RequireDisplay() {
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(variable); value && *value) return;
  throw HostError(ErrorKind::Usage,
                  "no display for the settings dialog: DISPLAY is not set (run under "
                  "xvfb-run, or set QT_QPA_PLATFORM=offscreen)");
}

// The dialog writes result 1 both after OK and after Default (or an
// uninitialised record) followed by Escape; only OK also sets the
// initialised bit. The result is cleared beforehand so that an old value
// cannot count. Default then Escape on saved settings passes as well; the
// option words are then unchanged and are written again as they were.
bool LeftWithOk(const lx::SettingsRecord& record) {
  return record.dialogResult == kDialogResultDone && (record.settingsInitialised & kInitialisedBit);
}

}  // namespace

ConfigureOutcome RunConfigure(const std::string& pluginPath, const ConfigureOptions& options) {
  const std::string settingsPath = SettingsFilePath(options.settingsPath);
  const std::optional<SavedSettings> saved = ReadSettingsFile(settingsPath);
  if (options.channelCount < 1 || options.channelCount > lx::kMaxChannels)
    throw HostError(ErrorKind::Usage, "--channels " + std::to_string(options.channelCount) +
                                          ": expected 1 to 128");
  SetDefaultLocale(options.locale);

  PluginLibrary plugin(pluginPath);
  HostSession session(plugin);
  lx::SettingsRecord& record = session.Settings();
  record.channelCount = options.channelCount;
  record.deviceFlags = options.deviceFlags;
  if (saved) ApplySettings(*saved, record);
  record.dialogResult = 0;

  // The host owns the application object; the plug-in never creates one.
  static int argc = 1;
  static char name[] = "lxhost";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  if (!QCoreApplication::instance()) {
    RequireDisplay();
    app = std::make_unique<QApplication>(argc, argv);
  }
  RegisterHostIcons();

  std::optional<std::string> grabFailure;
  if (!options.screenshotPath.empty()) GrabDialogWhenShown(options.screenshotPath, grabFailure);
  if (!session.Entry().configDialog(&record))
    throw HostError(ErrorKind::PluginLoad, "plug-in " + plugin.Path() + ": ConfigDialog refused");
  if (grabFailure) throw HostError(ErrorKind::FileWrite, *grabFailure);

  if (!LeftWithOk(record)) return ConfigureOutcome::Unchanged;
  WriteSettingsFile(settingsPath, SettingsFromRecord(record));
  return ConfigureOutcome::Saved;
}

}  // namespace lxhost
