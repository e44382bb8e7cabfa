// Sample positions as a user writes them: a whole number of samples
// ("1200") or a time from the capture start with a unit ("12.5us",
// "80 µs", "3000ns", "1.2ms", "0.001s").
#pragma once

#include <cstdint>
#include <string>

namespace lxhost {

// False, with `why` saying what was wrong, when `text` is neither; a time
// needs the capture's sample rate.
bool ParseSamplePosition(const std::string& text, int64_t sampleRate, int64_t* position,
                         std::string* why);

}  // namespace lxhost
