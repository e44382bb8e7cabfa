// The plug-in's choices that lxhost keeps between runs: the channel index and
// the three option words of the settings record, in an INI file kept with
// QSettings. `lxhost configure` writes it after OK in the settings dialog;
// `lxhost decode` reads it unless flags override it for one run.
//
// File:  [decoder]
//        channel=3
//        option1=0x00040014
//        option2=0x09651CDA
//        option3=0x00000000
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame/host_records.h"

namespace lxhost {

struct SavedSettings {
  int32_t channel = 0;
  uint32_t option1 = 0;
  uint32_t option2 = 0;
  uint32_t option3 = 0;
};

// Environment variable that names another settings file (tests use it).
constexpr const char* kSettingsFileVariable = "LXHOST_SETTINGS";

// `flagValue` when it is not empty, else $LXHOST_SETTINGS when set, else
// lxhost/settings.ini in the user's configuration directory.
std::string SettingsFilePath(const std::string& flagValue);

// The settings in the file, or nothing when the file does not exist or holds
// no [decoder] keys. Throws HostError FileOpen when the file cannot be read
// and FileFormat for a file that is not INI text (binary bytes, or more than
// 1 MiB) and, naming the file, key and value, for a key that is missing or
// holds no valid number.
std::optional<SavedSettings> ReadSettingsFile(const std::string& path);

// Writes the four keys, creating the directory when needed. Throws HostError
// FileWrite when the file cannot be written.
void WriteSettingsFile(const std::string& path, const SavedSettings& settings);

// Copies saved settings into a record (channel index, option words 1 to 3)
// and marks the record initialised (bit 0 of offset 404).
void ApplySettings(const SavedSettings& settings, lx::SettingsRecord& record);
SavedSettings SettingsFromRecord(const lx::SettingsRecord& record);

// ReadSettingsFile + ApplySettings. False, with the record untouched, when
// the file holds no settings.
bool LoadSettingsInto(const std::string& path, lx::SettingsRecord& record);

}  // namespace lxhost
