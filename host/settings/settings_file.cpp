#include "host/settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>

#include "host/error.h"
#include "host/text/printable_text.h"

namespace lxhost {

namespace {

constexpr const char* kChannelKey = "decoder/channel";
constexpr const char* kOptionKeys[] = {"decoder/option1", "decoder/option2", "decoder/option3"};
constexpr const char* kDefaultRelativePath = "lxhost/settings.ini";

QString Key(const char* key) { return QString::fromLatin1(key); }

std::string Describe(const std::string& path, const char* key, const QString& value,
                     const char* expected) {
  return "settings file " + path + ": " + key + "=" + value.toStdString() + " is not " + expected;
}

uint32_t ReadWord(const QSettings& file, const std::string& path, const char* key) {
  if (!file.contains(Key(key)))
    throw HostError(ErrorKind::FileFormat,
                    "settings file " + path + ": key " + key + " is missing");
  const QString text = file.value(Key(key)).toString().trimmed();
  bool ok = false;
  const uint32_t value = text.toUInt(&ok, 0);  // decimal or 0x hexadecimal
  if (!ok) throw HostError(ErrorKind::FileFormat, Describe(path, key, text, "a 32-bit number"));
  return value;
}

int32_t ReadChannel(const QSettings& file, const std::string& path) {
  const uint32_t value = ReadWord(file, path, kChannelKey);
  if (value >= static_cast<uint32_t>(lx::kMaxChannels))
    throw HostError(ErrorKind::FileFormat,
                    Describe(path, kChannelKey, QString::number(value), "a channel 0 to 127"));
  return static_cast<int32_t>(value);
}

QString Hex(uint32_t word) { return QString::asprintf("0x%08X", word); }

constexpr qint64 kMaxSettingsFileSize = 1 << 20;

// Whether the file is text, as an INI file is: QSettings reads any bytes,
// and a file of random bytes would otherwise read as one without settings.
bool IsText(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSettingsFileSize) return false;
  std::string text = file.readAll().toStdString();
  // Lines and tabs apart, printable UTF-8 is what PrintableText leaves as it is.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }),
             text.end());
  return PrintableText(text) == text;
}

}  // namespace

std::string SettingsFilePath(const std::string& flagValue) {
  if (!flagValue.empty()) return flagValue;
  if (const char* env = std::getenv(kSettingsFileVariable); env && *env) return env;
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return (dir + QLatin1Char('/') + QString::fromLatin1(kDefaultRelativePath)).toStdString();
}

std::optional<SavedSettings> ReadSettingsFile(const std::string& path) {
  const QString name = QString::fromStdString(path);
  const QFileInfo info(name);
  if (!info.exists()) return std::nullopt;
  if (!info.isFile() || !info.isReadable())
    throw HostError(ErrorKind::FileOpen, "cannot read settings file " + path);

  if (!IsText(name))
    throw HostError(ErrorKind::FileFormat, "settings file " + path +
                                               " is not an INI text file (binary bytes, or more than 1 MiB)");
  const QSettings file(name, QSettings::IniFormat);
  if (file.status() == QSettings::AccessError)
    throw HostError(ErrorKind::FileOpen, "cannot read settings file " + path);
  if (file.status() == QSettings::FormatError)
    throw HostError(ErrorKind::FileFormat, "settings file " + path + " is not an INI file");
  if (file.childGroups().indexOf(QStringLiteral("decoder")) < 0) return std::nullopt;

  SavedSettings settings;
  settings.channel = ReadChannel(file, path);
  settings.option1 = ReadWord(file, path, kOptionKeys[0]);
  settings.option2 = ReadWord(file, path, kOptionKeys[1]);
  settings.option3 = ReadWord(file, path, kOptionKeys[2]);
  return settings;
}

void WriteSettingsFile(const std::string& path, const SavedSettings& settings) {
  const QString name = QString::fromStdString(path);
  const QString dir = QFileInfo(name).absolutePath();
  if (!QDir().mkpath(dir))
    throw HostError(ErrorKind::FileWrite,
                    "cannot create the directory " + dir.toStdString() + " for " + path);
  QSettings file(name, QSettings::IniFormat);
  file.setValue(Key(kChannelKey), settings.channel);
  file.setValue(Key(kOptionKeys[0]), Hex(settings.option1));
  file.setValue(Key(kOptionKeys[1]), Hex(settings.option2));
  file.setValue(Key(kOptionKeys[2]), Hex(settings.option3));
  file.sync();
  if (file.status() != QSettings::NoError)
    throw HostError(ErrorKind::FileWrite, "cannot write settings file " + path);
}

void ApplySettings(const SavedSettings& settings, lx::SettingsRecord& record) {
  record.channelIndex = settings.channel;
  record.option1 = settings.option1;
  record.option2 = settings.option2;
  record.option3 = settings.option3;
  record.settingsInitialised |= 1;
}

SavedSettings SettingsFromRecord(const lx::SettingsRecord& record) {
  return {record.channelIndex, record.option1, record.option2, record.option3};
}

bool LoadSettingsInto(const std::string& path, lx::SettingsRecord& record) {
  const std::optional<SavedSettings> settings = ReadSettingsFile(path);
  if (!settings) return false;
  ApplySettings(*settings, record);
  return true;
}

}  // namespace lxhost
