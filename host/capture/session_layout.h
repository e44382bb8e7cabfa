// What a sigrok session file (.sr) holds, read from its zip archive and
// metadata as libsigrok reads them: the logic members in the order libsigrok
// reads them, the unit size, the channels and the sample rate.
//
// Only sessions whose reading is plain are described: one device with a
// capture file, a version of 1 or 2, "total probes" (1 to 128) before the
// probe and analog keys that name channels (one of them at least: libsigrok
// reads no session without an enabled channel), a unit size of 1 to 16 bytes, a
// rate that libsigrok parses. Anything else (several devices, keys that
// libsigrok would refuse or read in a way of its own, chunk names it would
// cut short) is left to libsigrok: ReadSessionLayout gives nothing.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lxhost {

struct SessionLayout {
  std::vector<zip_uint64_t> members;  // archive indices of the logic data, in order
  std::vector<std::string> memberNames;
  size_t unitSize = 0;
  // Logic channel names by index: a channel no probe key names is called
  // by its index ("2"), as libsigrok calls it.
  std::vector<std::string> channels;
  uint64_t sampleRate = 0;            // 0: none given
};

std::optional<SessionLayout> ReadSessionLayout(zip_t* archive);

}  // namespace lxhost
