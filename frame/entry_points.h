// The C++ bodies behind the exported entry points. exports.cpp wraps each in
// a shim that checks pointers and keeps exceptions inside the module.
#pragma once

#include <cstdint>

#include "frame/host_records.h"

namespace lx {

// frame/plugin_info.cpp
int FillPluginInfo(PluginInfoRecord* info);
int FillDisplayName(char* text);
int FormatChannelName(const SettingsRecord* settings, int index, char* text, int size);
int FillQuickSetInfo(QuickSetRecord* record);
int WriteDefaultSettings(SettingsRecord* settings);
int RegisterHostStreams(RegistrationTable* table);

// frame/decode_driver.cpp
int RunAnalysis(SettingsRecord* settings);
int RunDecodeProc(SettingsRecord* settings, ResultStore* store);
int RunReportProc(SettingsRecord* settings, ResultStore* store);

// decoder/waveform_labels.cpp
int ConvertLabel(SettingsRecord* settings, intptr_t item, char* text, int size);

// report/report_columns.cpp
int WriteReportColumns(const SettingsRecord* settings, char* text);

// dialog/config_dialog.cpp
int RunConfigDialog(SettingsRecord* settings);

}  // namespace lx
