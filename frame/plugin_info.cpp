// The entry points that do not decode: plug-in info, names, quick-set record,
// default settings and the host's stream registration.
#include <cstdio>
#include <cstring>

#include "frame/entry_points.h"
#include "frame/module_state.h"

namespace lx {

namespace {
constexpr char kDisplayName[] = "10BASE-T1S";
constexpr char kShortName[] = "10Base_T1S";
constexpr int kDisplayNameSize = 32;

constexpr uint32_t kInfoRecordSize = sizeof(PluginInfoRecord);
constexpr uint32_t kInfoValue4 = 512;
constexpr uint32_t kInfoFlags = 0x4000009C;
constexpr uint32_t kInfoValue12 = 1;
constexpr uint32_t kInfoValue16 = 1;

constexpr QuickSetRecord kQuickSet = {1, 1600, 100000000};

constexpr int32_t kPositionElementSize = 8;
constexpr int32_t kItemCodeElementSize = 4;
}  // namespace

int FillPluginInfo(PluginInfoRecord* info) {
  CreateGlobalDecoder();
  if (!info) return 0;
  std::memset(info, 0, sizeof *info);
  info->size = kInfoRecordSize;
  info->value4 = kInfoValue4;
  info->flags = kInfoFlags;
  info->value12 = kInfoValue12;
  info->value16 = kInfoValue16;
  std::snprintf(info->shortName, sizeof info->shortName, "%s", kShortName);
  info->columnWidths = ColumnWidths().data();
  return 1;
}

int FillDisplayName(char* text) {
  std::snprintf(text, kDisplayNameSize, "%s", kDisplayName);
  return 1;
}

int FormatChannelName(const SettingsRecord* settings, int index, char* text, int size) {
  if (index != 0 || !settings || !text || size <= 0) return 1;
  std::snprintf(text, static_cast<size_t>(size), "%d %s", settings->channelIndex, kDisplayName);
  return 1;
}

int FillQuickSetInfo(QuickSetRecord* record) {
  *record = kQuickSet;
  return 1;
}

int WriteDefaultSettings(SettingsRecord* settings) {
  settings->defaultsMarker = 1;
  settings->channelIndex = 0;
  settings->settingsInitialised = 1;
  settings->option1 = defaults::kOption1;
  settings->option2 = defaults::kOption2;
  settings->option3 = defaults::kOption3;
  settings->dialogResult = 1;
  return 1;
}

int RegisterHostStreams(RegistrationTable* table) {
  if (!table) return 1;
  if (table->registerElementSize) {
    table->registerElementSize(table->context, kPositionStream, kPositionElementSize);
    table->registerElementSize(table->context, kItemCodeStream, kItemCodeElementSize);
  }
  if (table->registerStream) {
    table->registerStream(table->context, kPositionStream);
    table->registerStream(table->context, kItemCodeStream);
  }
  return 1;
}

}  // namespace lx
