// The start time of a capture from the date text that a capture file
// carries (a VCD's $date section).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lxhost {

// Microseconds since 1970-01-01 UTC for a date written as ctime() writes it
// ("Mon Jan 29 12:00:00 2024", weekday optional) or as ISO 8601
// ("2024-01-29 12:00:00", "2024-01-29T12:00:00", fraction of a second
// allowed). Both are taken as local time, as the tools that write them do;
// a trailing "Z" or "UTC" marks UTC. Anything else: nullopt.
std::optional<uint64_t> ParseCaptureDate(std::string_view text);

}  // namespace lxhost
