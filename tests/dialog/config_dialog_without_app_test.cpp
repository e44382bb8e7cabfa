// ConfigDialog in a process without a QApplication: no widget may be
// created, so the export refuses (0) and leaves the record alone instead of
// letting Qt abort the host.
#include <QtTest>
#include <cstring>
#include <memory>

#include "host/plugin/plugin_library.h"

class ConfigDialogWithoutAppTest : public QObject {
  Q_OBJECT

 private slots:
  void refusesWithoutApplication() {
    QVERIFY(!QCoreApplication::instance());
    lxhost::PluginLibrary plugin(LX_PLUGIN_PATH);
    auto record = std::make_unique<lx::SettingsRecord>();
    record->channelCount = 8;
    lx::SettingsRecord before;
    std::memcpy(&before, record.get(), sizeof before);
    QCOMPARE(plugin.Entry().configDialog(record.get()), 0);
    QVERIFY(std::memcmp(&before, record.get(), sizeof before) == 0);
  }
};

QTEST_APPLESS_MAIN(ConfigDialogWithoutAppTest)
#include "config_dialog_without_app_test.moc"
