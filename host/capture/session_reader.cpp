#include "host/capture/session_reader.h"

#include <libdeflate.h>
#include <zip.h>

#include <memory>
#include <new>

#include "host/capture/out_of_memory.h"
#include "host/capture/session_archive.h"
#include "host/capture/session_layout.h"
#include "host/error.h"

namespace lxhost {

namespace {

// Larger members are read piece by piece through libzip, so that memory
// stays bounded; bytes of a piece are a whole number of samples.
constexpr zip_uint64_t kWholeMemberLimit = 64u << 20;
constexpr size_t kPieceSize = 4u << 20;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct MemberCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using MemberPtr = std::unique_ptr<zip_file_t, MemberCloser>;

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

SampleVector LogicMask(size_t channels) {
  SampleVector mask{};
  for (size_t c = 0; c < channels; ++c) SetLevel(mask, static_cast<int>(c), true);
  return mask;
}

// Reads the logic members one after the other into SampleRuns.
class MemberReader {
 public:
  MemberReader(const std::string& path, zip_t* archive, SampleRuns& runs, size_t unit)
      : path_(path), archive_(archive), runs_(runs), unit_(unit),
        decompressor_(libdeflate_alloc_decompressor()) {
    if (!decompressor_) throw std::bad_alloc();
  }

  void Read(zip_uint64_t index, const std::string& name) {
    zip_stat_t info;
    if (zip_stat_index(archive_, index, 0, &info) != 0) Damaged(name, zip_strerror(archive_));
    const bool whole = (info.valid & ZIP_STAT_COMP_METHOD) && info.comp_method == ZIP_CM_DEFLATE &&
                       (info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method == ZIP_EM_NONE &&
                       (info.valid & ZIP_STAT_SIZE) && (info.valid & ZIP_STAT_COMP_SIZE) &&
                       (info.valid & ZIP_STAT_CRC) && info.size <= kWholeMemberLimit &&
                       info.comp_size <= kWholeMemberLimit;
    if (whole)
      ReadDeflated(index, name, info);
    else
      ReadPieces(index, name);
  }

 private:
  [[noreturn]] void Damaged(const std::string& name, const std::string& why) const {
    throw HostError(ErrorKind::FileFormat,
                    path_ + ": logic chunk " + name + " cannot be read (" + why + "): the capture would lose samples");
  }

  MemberPtr Open(zip_uint64_t index, const std::string& name, zip_flags_t flags) const {
    MemberPtr member(zip_fopen_index(archive_, index, flags));
    if (!member) Damaged(name, zip_strerror(archive_));
    return member;
  }

  void ReadDeflated(zip_uint64_t index, const std::string& name, const zip_stat_t& info) {
    compressed_.resize(static_cast<size_t>(info.comp_size));
    samples_.resize(static_cast<size_t>(info.size));
    {
      const MemberPtr member = Open(index, name, ZIP_FL_COMPRESSED);
      const zip_int64_t read = zip_fread(member.get(), compressed_.data(), info.comp_size);
      if (read != static_cast<zip_int64_t>(info.comp_size)) Damaged(name, zip_file_strerror(member.get()));
    }
    if (libdeflate_deflate_decompress(decompressor_.get(), compressed_.data(), compressed_.size(), samples_.data(),
                                      samples_.size(), nullptr) != LIBDEFLATE_SUCCESS)
      Damaged(name, "the deflate stream is damaged");
    if (libdeflate_crc32(0, samples_.data(), samples_.size()) != info.crc) Damaged(name, "CRC error");
    runs_.Take(samples_.data(), samples_.size() / unit_);
  }

  void ReadPieces(zip_uint64_t index, const std::string& name) {
    const MemberPtr member = Open(index, name, 0);
    samples_.resize(kPieceSize / unit_ * unit_);
    for (;;) {
      const zip_int64_t read = zip_fread(member.get(), samples_.data(), samples_.size());
      if (read < 0) Damaged(name, zip_file_strerror(member.get()));
      runs_.Take(samples_.data(), static_cast<uint64_t>(read) / unit_);
      if (static_cast<size_t>(read) < samples_.size()) return;
    }
  }

  const std::string& path_;
  zip_t* archive_;
  SampleRuns& runs_;
  size_t unit_;
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor_;
  std::vector<uint8_t> compressed_;
  std::vector<uint8_t> samples_;
};

}  // namespace

std::optional<SessionInfo> PushSessionRuns(const std::string& path, const RunBatchSink& sink) {
  int error = 0;
  const ArchivePtr archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
  if (!archive) return std::nullopt;
  const std::optional<SessionLayout> layout = ReadSessionLayout(archive.get());
  if (!layout) return std::nullopt;
  SampleRuns runs(layout->unitSize, LogicMask(layout->channels.size()), sink);
  MemberReader reader(path, archive.get(), runs, layout->unitSize);
  for (size_t i = 0; i < layout->members.size(); ++i) reader.Read(layout->members[i], layout->memberNames[i]);
  runs.Flush();
  SessionInfo info;
  for (size_t i = 0; i < layout->channels.size(); ++i)
    info.channels.push_back(layout->channels[i].empty() ? "D" + std::to_string(i) : layout->channels[i]);
  info.sampleRate = layout->sampleRate;
  info.samples = runs.Samples();
  return info;
}

std::optional<Capture> ReadSessionDirect(const std::string& path, const SigrokOptions& options) {
  Capture capture;
  std::optional<SessionInfo> info;
  try {
    info = PushSessionRuns(path, [&capture](const Run* runs, size_t count) {
      for (size_t i = 0; i < count; ++i) capture.AppendRun(runs[i].start, runs[i].sample);
    });
  } catch (const std::bad_alloc&) {
    const int64_t reached = capture.RunCount() ? capture.Runs().back().start : 0;
    throw HostError(ErrorKind::Capture, path + ": " + OutOfMemoryText(capture, std::to_string(reached) + " samples"));
  }
  if (!info) return std::nullopt;
  for (const std::string& name : info->channels) capture.AddChannel(name);
  capture.SetEnd(info->samples);
  capture.ShrinkToFit();
  return FinishSigrokCapture(std::move(capture), info->sampleRate, path, options);
}

Capture ReadSessionFile(const std::string& path, const SigrokOptions& options) {
  CheckSessionArchive(path);
  if (std::optional<Capture> capture = ReadSessionDirect(path, options)) return std::move(*capture);
  return ReadSigrokSession(path, options);
}

}  // namespace lxhost
