// A file that a report's first pass writes and its second pass reads back,
// for the views that need the whole report before their first byte (the
// text table's column widths, the HTML page's heading): the report itself
// then needs no memory, only disk.
//
// The file has no name: it is made unlinked (O_TMPFILE, or created
// exclusively under an unpredictable name, owner-only, and unlinked at
// once), so nobody else can open it and nothing is left behind when the run
// ends, however it ends. Writes and reads go through a buffer of fixed size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lxhost {

class ReportSpill {
 public:
  // A new empty file in `directory`. Throws HostError (FileCreate).
  explicit ReportSpill(std::string directory);
  ~ReportSpill();
  ReportSpill(const ReportSpill&) = delete;
  ReportSpill& operator=(const ReportSpill&) = delete;

  // Throws HostError (FileWrite) naming the directory and the system's
  // reason (a full disk, the file size limit): a report that lost rows is
  // never written.
  void Append(std::string_view bytes);
  // A record that NextRecord gives back whole.
  void AppendRecord(std::string_view record);

  // Ends the writing; reading starts at the file's start. Throws HostError
  // (FileWrite).
  void Rewind();
  // The next bytes as they were appended, valid until the next read; empty
  // at the end. Throws HostError (FileOpen) when the file cannot be read.
  std::string_view ReadChunk();
  // The next record, valid until the next read; false at the end.
  bool NextRecord(std::string_view* record);

 private:
  void Flush();
  // Makes the next `bytes` readable at readAt_; false at the end.
  bool Fill(size_t bytes);
  [[noreturn]] void Fail(const char* doing, int error) const;

  std::string directory_;
  int fd_ = -1;
  std::string buffer_;  // what waits to be written, or what was read
  size_t readAt_ = 0;   // reading: the first byte of buffer_ not handed out
};

}  // namespace lxhost
