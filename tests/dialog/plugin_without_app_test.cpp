// The plug-in loaded into a process without a QApplication: its resource
// bundle is registered while it is loaded, and ConfigDialog refuses (0) and
// leaves the record alone, since no widget may exist without an application
// object (Qt would abort the host).
#include <QFile>
#include <QtTest>
#include <cstring>
#include <memory>

#include "host/plugin/plugin_library.h"

class PluginWithoutAppTest : public QObject {
  Q_OBJECT

 private slots:
  void bundleRegisteredWhileLoaded() {
    const QString translation = QStringLiteral(":/language/lang/lang_zh_CN.qm");
    QVERIFY(!QFile::exists(translation));
    {
      lxhost::PluginLibrary plugin(LX_PLUGIN_PATH);
      QVERIFY(QFile::exists(translation));
      QVERIFY(QFile::exists(QStringLiteral(":/image/LxCommon/bmpParam.png")));
    }
    QVERIFY(!QFile::exists(translation));
  }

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

QTEST_APPLESS_MAIN(PluginWithoutAppTest)
#include "plugin_without_app_test.moc"
