#include "host/output/frame_problems.h"

#include <zlib.h>

#include <cstdio>

#include "host/output/pcapng_writer.h"
#include "host/table_lookup.h"

namespace lxhost {

namespace {

constexpr size_t kFcsBytes = 4;
constexpr uint8_t kPreambleByte = 0x55;
constexpr uint8_t kSfd = 0xD5;
// The decoder's descrambler needs the first 17 bits of a frame to fall in
// step, so only the preamble bytes after them are checked.
constexpr size_t kFirstCheckedPreambleByte = 3;
constexpr size_t kSfdIndex = kPreambleAndSfdBytes - 1;

struct EndText {
  FrameEnd end;
  uint32_t flags;
  const char* format;  // %zu: bytes received from the destination address on; %02X: the code group
};

constexpr EndText kEndTexts[] = {
    {FrameEnd::EsdOk, 0, nullptr},
    // The sender's error flag reaches the receiver as a receive error.
    {FrameEnd::EsdErr, pcapng::kFlagSymbolError, "ended by ESDERR: the sender flagged an error"},
    {FrameEnd::EsdBrs, pcapng::kFlagPacketTooShort, "ESDBRS after %zu bytes"},
    {FrameEnd::EsdJab, pcapng::kFlagPacketTooShort,
     "ESDJAB after %zu bytes: the sender's jabber timer cut it off"},
    {FrameEnd::EsdAlone, pcapng::kFlagPacketTooShort, "ESD without R or K after %zu bytes"},
    {FrameEnd::NotInTable, pcapng::kFlagSymbolError | pcapng::kFlagPacketTooShort,
     "code group 0x%02X not in the table after byte %zu"},
    {FrameEnd::Misplaced, pcapng::kFlagSymbolError | pcapng::kFlagPacketTooShort,
     "code group 0x%02X in the wrong place after byte %zu"},
    {FrameEnd::SsdInFrame, pcapng::kFlagSymbolError | pcapng::kFlagPacketTooShort,
     "SSD inside the frame after byte %zu"},
    {FrameEnd::BrokenOff, pcapng::kFlagPacketTooShort, "broken off after %zu bytes by a line error"},
};

const EndText& EndTextOf(FrameEnd end) {
  const EndText* text = FindBy(kEndTexts, &EndText::end, end);
  return text ? *text : kEndTexts[0];
}

bool NamesGroup(FrameEnd end) { return end == FrameEnd::NotInTable || end == FrameEnd::Misplaced; }

std::string EndComment(const ItemFrame& frame, const EndText& text) {
  char comment[160];
  if (NamesGroup(frame.end))
    std::snprintf(comment, sizeof comment, text.format, frame.endGroup, frame.bytes.size());
  else
    std::snprintf(comment, sizeof comment, text.format, frame.bytes.size());
  return comment;
}

void CheckPreamble(const ItemFrame& frame, FrameProblems& problems) {
  if (frame.preambleChecked) return;
  char comment[96];
  for (size_t i = kFirstCheckedPreambleByte; i < kSfdIndex && i < frame.preamble.size(); ++i) {
    if (frame.preamble[i] == kPreambleByte) continue;
    problems.flags |= pcapng::kFlagPreambleError;
    std::snprintf(comment, sizeof comment, "preamble byte %zu is 0x%02X, not 0x55", i + 1, frame.preamble[i]);
    problems.comments.push_back(comment);
  }
  if (frame.preamble.size() < kPreambleAndSfdBytes) {
    std::snprintf(comment, sizeof comment, "ended in the preamble after %zu bytes", frame.preamble.size());
    problems.flags |= pcapng::kFlagPacketTooShort;
    problems.comments.push_back(comment);
  } else if (frame.preamble[kSfdIndex] != kSfd) {
    problems.flags |= pcapng::kFlagStartFrameDelimiterError;
    std::snprintf(comment, sizeof comment, "SFD 0x%02X, not 0xD5", frame.preamble[kSfdIndex]);
    problems.comments.push_back(comment);
  }
}

void CheckFcs(const ItemFrame& frame, FrameProblems& problems) {
  const size_t n = frame.bytes.size();
  if (n < kFcsBytes) return;
  // zlib's CRC-32 is that of the Ethernet FCS.
  const auto computed = static_cast<uint32_t>(crc32(0, frame.bytes.data(), static_cast<uInt>(n - kFcsBytes)));
  // The FCS goes on the wire least significant byte first.
  const uint32_t received = static_cast<uint32_t>(frame.bytes[n - 4]) | frame.bytes[n - 3] << 8 |
                            frame.bytes[n - 2] << 16 | static_cast<uint32_t>(frame.bytes[n - 1]) << 24;
  if (received == computed) return;
  problems.flags |= pcapng::kFlagCrcError;
  char comment[80];
  std::snprintf(comment, sizeof comment, "FCS mismatch: received 0x%08X, computed 0x%08X", received, computed);
  problems.comments.push_back(comment);
}

}  // namespace

FrameProblems ProblemsOf(const ItemFrame& frame) {
  FrameProblems problems;
  const EndText& end = EndTextOf(frame.end);
  problems.flags |= end.flags;
  if (end.format) problems.comments.push_back(EndComment(frame, end));
  CheckPreamble(frame, problems);
  CheckFcs(frame, problems);
  return problems;
}

}  // namespace lxhost
