// Where the host gets the report text: the plug-in's named mapping, opened
// by its name, or the lines that the plug-in hands to the row callbacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/shared_mapping.h"

namespace lxhost {

enum class ReportSink { Mapping, Callback };

// "mapping" or "callback"; throws HostError (Usage) for anything else.
ReportSink ParseReportSink(const std::string& name);

// A mapping name for this process that fits the settings record's 32 bytes.
std::string ReportMappingName();

// The NUL-terminated text of the named mapping. Throws HostError (FileOpen)
// when there is no mapping of that name.
std::string ReadReportMapping(const std::string& name);

// The NUL-terminated text of an open mapping, where it lies: valid while the
// mapping stays open and mapped. Throws HostError (FileOpen), naming the
// mapping, when it cannot be mapped.
std::string_view ReportMappingText(lx::platform::SharedMapping& mapping);

// Collects the lines of the row callback (offset 40). That callback carries
// no context, so one collector serves the whole process; a report run must
// not overlap another.
namespace row_collector {
void Begin();
int32_t OnRow(const char* text, uint32_t length);
// The lines so far, joined; and whether the plug-in's end call came.
std::string Text();
bool Ended();
}  // namespace row_collector

// The context row callback (offset 56): `context` is a std::string that
// receives the lines.
int32_t CollectContextRow(void* context, int64_t clock, const char* text, uint32_t length);

}  // namespace lxhost
