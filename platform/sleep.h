// Waiting between attempts.
#pragma once

#include <cstdint>

namespace lx::platform {

void SleepMilliseconds(uint32_t milliseconds);

}  // namespace lx::platform
