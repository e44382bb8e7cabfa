// Writes every byte to a file descriptor, again after an interruption or a
// short write.
#pragma once

#include <string_view>

namespace lxhost {

// 0 once every byte is written, else the error that stopped it (ENOSPC
// when the file takes no more).
int WriteAll(int fd, std::string_view bytes);

}  // namespace lxhost
