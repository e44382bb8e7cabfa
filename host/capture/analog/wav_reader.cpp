/*
 * Works out from a WAV file's bytes where its samples lie and how they are encoded, and leaves
 * their conversion to ReadBinarySamples. WavLayout checks the signature, walks the chunks once and
 * notes the format and data chunks, and parses the format only after the walk, so the two may come
 * in either order. ParseFormat pulls the raw fields out and EncodingOf decides whether they can be
 * read. Each refusal is a FileFormat error that starts with the caller's name for the file.
 */
#include "host/capture/analog/wav_reader.h"

#include <cstdint>
#include <cstring>

#include "host/capture/analog/binary_samples.h"
#include "host/error.h"

namespace lxhost {

namespace {

// RIFF WAVE, all fields little-endian:
//
//   "RIFF" u32 size "WAVE"
//   then chunks, each: id[4] u32 size, data (padded to an even length)
//   "fmt ": u16 format   1 PCM, 3 IEEE float, 0xFFFE extensible
//           u16 channels, u32 sample rate, u32 byte rate,
//           u16 block align, u16 bits per sample
//           extensible: u16 extra size, u16 valid bits, u32 channel mask,
//                       16-byte sub-format whose first u16 is 1 or 3
//   "data": the frames, channels interleaved
constexpr char kRiff[] = "RIFF";
constexpr char kWave[] = "WAVE";
constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kFormatBytes = 16;
constexpr size_t kExtensibleFormatBytes = 26;
// 16 plain bytes, then extra size (2), valid bits (2) and channel mask (4) put the sub-format at
// 24; its first two bytes end at 26, the least size asked for above.
constexpr size_t kExtensibleSubFormatOffset = 24;
constexpr uint16_t kFormatPcm = 1, kFormatFloat = 3, kFormatExtensible = 0xFFFE;
constexpr size_t kMaxChannels = 128;

// Each byte passes through unsigned char because a plain char may be signed, and 0xAC would then
// smear ones over the upper bits. The bytes 44 AC give 0xAC44 = 44100.
uint32_t U16(const char* p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
uint32_t U32(const char* p) { return U16(p) | U16(p + 2) << 16; }

struct WavFormat {
  uint32_t tag = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t bits = 0;
};

WavFormat ParseFormat(std::string_view chunk, const std::string& name) {
  if (chunk.size() < kFormatBytes)
    throw HostError(ErrorKind::FileFormat, name + ": the WAV format chunk holds " + std::to_string(chunk.size()) +
                                               " bytes, expected at least 16");
  WavFormat f{U16(chunk.data()), U16(chunk.data() + 2), U32(chunk.data() + 4), U16(chunk.data() + 14)};
  if (f.tag == kFormatExtensible) {
    if (chunk.size() < kExtensibleFormatBytes)
      throw HostError(ErrorKind::FileFormat, name + ": the extensible WAV format chunk is cut short");
    // The sub-format takes the place of the extensible tag, so EncodingOf has only 1 and 3 to
    // accept; another value is refused there.
    f.tag = U16(chunk.data() + kExtensibleSubFormatOffset);
  }
  return f;
}

SampleEncoding EncodingOf(const WavFormat& f, const std::string& name) {
  const bool pcm = f.tag == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool real = f.tag == kFormatFloat && (f.bits == 32 || f.bits == 64);
  if (!pcm && !real)
    throw HostError(ErrorKind::FileFormat, name + ": WAV format " + std::to_string(f.tag) + " with " +
                                               std::to_string(f.bits) +
                                               " bits per sample: expected PCM of 8, 16, 24 or 32 bits or "
                                               "float of 32 or 64 bits");
  if (f.channels == 0 || f.channels > kMaxChannels)
    throw HostError(ErrorKind::FileFormat, name + ": " + std::to_string(f.channels) +
                                               " WAV channels: expected 1..128");
  if (f.rate == 0) throw HostError(ErrorKind::FileFormat, name + ": the WAV sample rate is 0");
  SampleEncoding e;
  e.bytes = static_cast<int>(f.bits / 8);
  e.isFloat = real;
  e.isSigned = f.bits != 8;  // 8-bit PCM is unsigned
  return e;
}

}  // namespace

bool LooksLikeWav(std::string_view head) {
  return head.size() >= kRiffHeaderBytes && head.compare(0, 4, kRiff) == 0 && head.compare(8, 4, kWave) == 0;
}

BinaryLayout WavLayout(std::string_view bytes, const std::string& name) {
  if (!LooksLikeWav(bytes))
    throw HostError(ErrorKind::FileFormat, name + ": not a WAV file (expected \"RIFF\" and \"WAVE\" at its start)");
  std::string_view format;
  BinaryLayout layout;
  bool haveFormat = false, haveData = false;
  // Fewer than 8 bytes left cannot hold a chunk header and end the walk without an error. The
  // condition also keeps body within the buffer, so the subtraction below cannot wrap.
  for (size_t at = kRiffHeaderBytes; at + kChunkHeaderBytes <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const uint64_t size = U32(bytes.data() + at + 4);
    const size_t body = at + kChunkHeaderBytes;
    if (size > bytes.size() - body)
      throw HostError(ErrorKind::FileFormat, name + ": WAV chunk \"" + std::string(id) + "\" at byte " +
                                                 std::to_string(at) + " holds " + std::to_string(size) +
                                                 " bytes, past the end of the file");
    // When an id occurs more than once, the last chunk of that id counts.
    if (id == "fmt ") format = bytes.substr(body, size), haveFormat = true;
    if (id == "data") layout.dataOffset = body, layout.dataBytes = size, haveData = true;
    // An odd size is followed by a pad byte: 5 bytes at 44 put the next header at 50. If the pad
    // is absent at the end of the file, the position lies one past the end and the loop stops.
    at = body + size + (size & 1);
  }
  if (!haveFormat || !haveData)
    throw HostError(ErrorKind::FileFormat, name + ": the WAV file has no " +
                                               (haveFormat ? "data" : "format") + " chunk");
  const WavFormat f = ParseFormat(format, name);
  layout.encoding = EncodingOf(f, name);
  layout.sampleRate = f.rate;
  layout.unit = "full scale";
  for (uint32_t c = 0; c < f.channels; ++c) layout.channels.push_back("CH" + std::to_string(c + 1));
  return layout;
}

AnalogTrace ReadWav(std::string_view bytes, const std::string& name) {
  return ReadBinarySamples(bytes, WavLayout(bytes, name), name);
}

}  // namespace lxhost
