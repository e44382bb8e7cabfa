// The fifteen exported entry points: thin shims over the C++ bodies. Each
// checks its pointers, catches everything, and returns the documented
// result; no exception crosses the C boundary.
#include "frame/entry_points.h"
#include "frame/module_state.h"

#define LX_EXPORT extern "C" __attribute__((visibility("default")))

using namespace lx;

namespace {

template <typename Body>
int Guarded(int onFailure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace

LX_EXPORT int GetPluginInfo(PluginInfoRecord* info) {
  return Guarded(0, [&] { return FillPluginInfo(info); });
}

LX_EXPORT int GetDisplayName(char* text) {
  return Guarded(0, [&] { return text ? FillDisplayName(text) : 1; });
}

LX_EXPORT int ChannelName(SettingsRecord* settings, int index, char* text, int size) {
  return Guarded(0, [&] { return FormatChannelName(settings, index, text, size); });
}

LX_EXPORT int GetQuickSetInfo(QuickSetRecord* record) {
  return Guarded(0, [&] { return record ? FillQuickSetInfo(record) : 1; });
}

LX_EXPORT int DefaultSettings(SettingsRecord* settings) {
  return Guarded(0, [&] { return settings ? WriteDefaultSettings(settings) : 1; });
}

LX_EXPORT int InitProc(void* /*unused*/, RegistrationTable* table) {
  return Guarded(0, [&] { return RegisterHostStreams(table); });
}

LX_EXPORT int ConfigDialog(SettingsRecord* settings) {
  return Guarded(0, [&] { return settings ? RunConfigDialog(settings) : 0; });
}

LX_EXPORT int Analysis(SettingsRecord* settings) {
  return Guarded(0, [&] { return settings ? RunAnalysis(settings) : 0; });
}

LX_EXPORT int DecodeProc(SettingsRecord* settings, ResultStore* store) {
  return Guarded(0, [&] { return settings && store ? RunDecodeProc(settings, store) : 0; });
}

LX_EXPORT int ReportProc(SettingsRecord* settings, ResultStore* store) {
  return Guarded(1, [&] { return settings && store ? RunReportProc(settings, store) : 1; });
}

LX_EXPORT int DataConv(SettingsRecord* settings, intptr_t item, char* text, int size) {
  return Guarded(0, [&] { return settings && text ? ConvertLabel(settings, item, text, size) : 0; });
}

LX_EXPORT int GetReportColumnStr(SettingsRecord* settings, char* text) {
  return Guarded(0, [&] { return settings && text ? WriteReportColumns(settings, text) : 0; });
}

LX_EXPORT void SetMsgInfo(uint32_t type, const void* data) {
  Guarded(0, [&] {
    StoreHostMessage(type, data);
    return 0;
  });
}

// DrawIt and DeleteNotify share one body that does nothing.
namespace {
int NothingToDo() { return 1; }
}  // namespace

LX_EXPORT int DrawIt() { return NothingToDo(); }
LX_EXPORT int DeleteNotify() { return NothingToDo(); }
