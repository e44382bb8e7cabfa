#include "platform/file_stream.h"

#include <sys/types.h>

namespace lx::platform {

bool SeekStream(std::FILE* stream, int64_t offset, int origin) {
  return stream && ::fseeko(stream, static_cast<off_t>(offset), origin) == 0;
}

int64_t TellStream(std::FILE* stream) {
  return stream ? static_cast<int64_t>(::ftello(stream)) : -1;
}

bool DisableStreamBuffering(std::FILE* stream) {
  return stream && std::setvbuf(stream, nullptr, _IONBF, 0) == 0;
}

}  // namespace lx::platform
