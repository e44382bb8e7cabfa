// Where the host gets the report text: the plug-in's named mapping, opened
// by its name, or the lines that the plug-in hands to the row callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shared_mapping.h"

namespace lxhost {

enum class ReportSink { Mapping, Callback };

// "mapping" or "callback"; throws HostError (Usage) for anything else.
ReportSink ParseReportSink(const std::string& name);

// A fresh, unpredictable mapping name that fits the settings record's 32
// bytes: "LxReport_" and 22 characters that carry 132 random bits. Another
// user can neither guess it nor take it first.
std::string ReportMappingName();

// Where shared memory objects live, for messages.
constexpr const char* kSharedMemoryDirectory = "/dev/shm";

// Whether `size` is a size that the plug-in gives the report mapping of a
// report over `itemCount` items: the full or the small one of
// report/report_mapping_size.h.
bool IsReportMappingSize(size_t size, size_t itemCount);

// Opens the report mapping `name` that the plug-in made for a report over
// `itemCount` items. Null when there is none. Throws HostError (FileOpen),
// naming the mapping, when it is not this run's: not this user's, open to
// others, or of a size the plug-in does not give such a report.
std::unique_ptr<lx::platform::SharedMapping> OpenOwnReportMapping(const std::string& name, size_t itemCount);

// The NUL-terminated text of an open mapping, where it lies: valid while the
// mapping stays open and mapped. Throws HostError (FileOpen), naming the
// mapping, when it cannot be mapped.
std::string_view ReportMappingText(lx::platform::SharedMapping& mapping);

// Whether a report text of `textLength` bytes in a mapping of
// `mappingSize` bytes may have been cut: the plug-in stops a report at the
// first row that does not fit, so a text that leaves less room than the
// longest row the format allows may have lost rows after it.
bool ReportMayBeCut(size_t mappingSize, size_t textLength);

// Why the full report mapping of a report over `itemCount` items cannot be
// made in /dev/shm (the system's message, e.g. "No space left on device");
// empty when it can.
std::string WhyNoReportMapping(size_t itemCount);

// Collects the lines of the row callback (offset 40), or hands each on to
// `forward` as it comes when one is given. That callback carries no
// context, so one collector serves the whole process; a report run must
// not overlap another.
namespace row_collector {
void Begin(std::function<void(std::string_view)> forward = {});
int32_t OnRow(const char* text, uint32_t length);
// The lines so far, joined, handed over (the collector keeps none of
// them: a long report is not held twice); and whether the plug-in's end
// call came.
std::string TakeText();
bool Ended();
}  // namespace row_collector

// The context row callback (offset 56): `context` is a std::string that
// receives the lines.
int32_t CollectContextRow(void* context, int64_t clock, const char* text, uint32_t length);

}  // namespace lxhost
