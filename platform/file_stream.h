// 64-bit positions on buffered file streams.
#pragma once

#include <cstdint>
#include <cstdio>

namespace lx::platform {

// Moves to `offset` bytes from the start (SEEK_SET), the current position
// (SEEK_CUR) or the end (SEEK_END); true on success.
bool SeekStream(std::FILE* stream, int64_t offset, int origin);
// The current position, or -1.
int64_t TellStream(std::FILE* stream);
// Makes every read and write go straight to the file, so that a write
// reports its failure at once instead of at a later flush.
bool DisableStreamBuffering(std::FILE* stream);

}  // namespace lx::platform
