// Spill-file names and the file routines of the item streams. Each routine
// takes a zero-terminated path that is either UTF-8 (what Qt hands out) or
// bytes in the local 8-bit code page (a directory the host announced): a path
// that is valid UTF-8 goes through the UTF-16 form of the platform call, any
// other path through the narrow form unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/file_paths.h"

namespace lx {

// Writes the name of a spill file that does not exist yet:
// directory + "Lx" + milliseconds since 1970 + "_" + counter + ".tmp", in a
// "Temp" subfolder of the directory when there is room for one. The directory
// is the host's (SetMsgInfo 0), else the current one, else the system's
// temporary one. False, with an empty buffer, when every directory gives a
// name too long for `size` bytes or for 260.
bool MakeTempFileName(char* buffer, size_t size);

// The module-wide counter of spill-file names: how many names were formed.
int32_t TempNameCounter();

bool IsValidUtf8(const char* bytes, size_t length);

platform::FileHandle CreateFileUtf8(const char* path, platform::FileAccess access,
                                    platform::FileDisposition disposition);
// 0 when removed, else an error number.
int RemoveFileUtf8(const char* path);
// 0 and *stream set when open, else an error number and *stream null.
int OpenStdioFileUtf8(std::FILE** stream, const char* path, const char* mode);

}  // namespace lx
