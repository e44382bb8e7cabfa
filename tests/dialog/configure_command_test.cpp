// lxhost configure: the settings file into the dialog of the loaded plug-in,
// and the choices made with OK back into the file.
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "host/gui/configure_session.h"
#include "host/error.h"
#include "host/settings/settings_file.h"
#include "tests/dialog/dialog_fixture.h"

using lxtest::Child;
using lxtest::WhenDialogShown;

Q_DECLARE_METATYPE(lxhost::ConfigureOutcome)

class ConfigureCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    options_ = lxhost::ConfigureOptions{};
    options_.settingsPath = dir_.filePath(QStringLiteral("cfg/settings.ini")).toStdString();
    options_.locale = "en_US";
    QFile::remove(QString::fromStdString(options_.settingsPath));
  }

  void okWithoutFileSavesDefaults() {
    WhenDialogShown([](QDialog* dialog) { Child<QPushButton>(dialog, "m_bnOK")->click(); });
    QCOMPARE(lxhost::RunConfigure(LX_PLUGIN_PATH, options_), lxhost::ConfigureOutcome::Saved);
    const auto saved = lxhost::ReadSettingsFile(options_.settingsPath);
    QVERIFY(saved.has_value());
    QCOMPARE(saved->channel, 0);
    QCOMPARE(saved->option1, 0x00040014u);
    QCOMPARE(saved->option2, 0x09651CDAu);
    QCOMPARE(saved->option3, 0u);
  }

  void dialogShowsSavedSettingsAndSavesEdits() {
    lxhost::WriteSettingsFile(options_.settingsPath, {5, 0x00042064, 0x09651CDA, 0x20000000});
    options_.channelCount = 8;
    int shownChannel = -1;
    int shownLimit = -1;
    bool shownExport = false;
    WhenDialogShown([&](QDialog* dialog) {
      shownChannel = Child<QSpinBox>(dialog, "spData")->value();
      shownLimit = Child<QSpinBox>(dialog, "spDataFilter")->value();
      shownExport = Child<QCheckBox>(dialog, "ckExportPCAP")->isChecked();
      Child<QSpinBox>(dialog, "spData")->setValue(7);
      Child<QCheckBox>(dialog, "ckByteOrder")->setChecked(true);
      Child<QPushButton>(dialog, "m_bnOK")->click();
    });
    QCOMPARE(lxhost::RunConfigure(LX_PLUGIN_PATH, options_), lxhost::ConfigureOutcome::Saved);
    QCOMPARE(shownChannel, 5);
    QCOMPARE(shownLimit, 100);
    QVERIFY(shownExport);
    const auto saved = lxhost::ReadSettingsFile(options_.settingsPath);
    QVERIFY(saved.has_value());
    QCOMPARE(saved->channel, 7);
    QCOMPARE(saved->option1, 0x00042064u);
    QCOMPARE(saved->option3, 0x60000000u);
  }

  // Escape on an uninitialised record leaves the dialog result at 1 (the
  // defaults were applied) but stores nothing: no file may appear. Default
  // then Escape on saved settings cannot be told from OK without changes;
  // the same words are written again.
  void leavingWithoutOkSavesNothing_data() {
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("button");
    QTest::addColumn<lxhost::ConfigureOutcome>("outcome");
    QTest::newRow("no file, Escape") << false << "" << lxhost::ConfigureOutcome::Unchanged;
    QTest::newRow("no file, Default then Escape")
        << false << "m_bnDefault" << lxhost::ConfigureOutcome::Unchanged;
    QTest::newRow("saved file, Cancel") << true << "m_bnCancel" << lxhost::ConfigureOutcome::Unchanged;
    QTest::newRow("saved file, Escape") << true << "" << lxhost::ConfigureOutcome::Unchanged;
    QTest::newRow("saved file, Default then Escape")
        << true << "m_bnDefault" << lxhost::ConfigureOutcome::Saved;
  }
  void leavingWithoutOkSavesNothing() {
    QFETCH(bool, withFile);
    QFETCH(QString, button);
    const lxhost::SavedSettings original{3, 0x1000A014, 0x01234567, 0};
    if (withFile) lxhost::WriteSettingsFile(options_.settingsPath, original);
    WhenDialogShown([button](QDialog* dialog) {
      if (!button.isEmpty()) Child<QPushButton>(dialog, button.toLatin1().constData())->click();
      if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTEST(lxhost::RunConfigure(LX_PLUGIN_PATH, options_), "outcome");
    const auto saved = lxhost::ReadSettingsFile(options_.settingsPath);
    QCOMPARE(saved.has_value(), withFile);
    if (withFile) {
      QCOMPARE(saved->channel, original.channel);
      QCOMPARE(saved->option1, original.option1);
      QCOMPARE(saved->option2, original.option2);
      QCOMPARE(saved->option3, original.option3);
    }
  }

  void screenshotIsWrittenAndNothingSaved() {
    options_.screenshotPath = dir_.filePath(QStringLiteral("dialog.png")).toStdString();
    QCOMPARE(lxhost::RunConfigure(LX_PLUGIN_PATH, options_), lxhost::ConfigureOutcome::Unchanged);
    QImage shot(QString::fromStdString(options_.screenshotPath));
    QVERIFY(!shot.isNull());
    QVERIFY(shot.width() >= 842);
    QVERIFY(!QFile::exists(QString::fromStdString(options_.settingsPath)));
  }

  void badArgumentsAreUsageErrors_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown locale") << "xx_YY" << 16 << "--lang xx_YY";
    QTest::newRow("no channels") << "en_US" << 0 << "--channels 0";
    QTest::newRow("too many channels") << "en_US" << 129 << "--channels 129";
  }
  void badArgumentsAreUsageErrors() {
    QFETCH(QString, locale);
    QFETCH(int, channels);
    QFETCH(QString, named);
    options_.locale = locale.toStdString();
    options_.channelCount = channels;
    try {
      lxhost::RunConfigure(LX_PLUGIN_PATH, options_);
      QFAIL("no error");
    } catch (const lxhost::HostError& e) {
      QCOMPARE(e.Kind(), lxhost::ErrorKind::Usage);
      QVERIFY2(QString::fromStdString(e.what()).startsWith(named), e.what());
    }
  }

  void malformedSettingsFileIsNamed() {
    QDir().mkpath(dir_.filePath(QStringLiteral("cfg")));
    std::ofstream(options_.settingsPath)
        << "[decoder]\nchannel=1\noption1=banana\noption2=0\noption3=0\n";
    try {
      lxhost::RunConfigure(LX_PLUGIN_PATH, options_);
      QFAIL("no error");
    } catch (const lxhost::HostError& e) {
      QCOMPARE(e.Kind(), lxhost::ErrorKind::FileFormat);
      const QString message = QString::fromStdString(e.what());
      QVERIFY2(message.contains(QString::fromStdString(options_.settingsPath)), e.what());
      QVERIFY2(message.contains(QStringLiteral("option1=banana")), e.what());
    }
  }

 private:
  QTemporaryDir dir_;
  lxhost::ConfigureOptions options_;
};

QTEST_MAIN(ConfigureCommandTest)
#include "configure_command_test.moc"
