#include "host/capture/session_reader.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <new>

#include "host/capture/out_of_memory.h"
#include "host/capture/session_archive.h"
#include "host/error.h"

namespace lxhost {

namespace {

// Larger members are read piece by piece through libzip, so that memory
// stays bounded; bytes of a piece are a whole number of samples.
constexpr zip_uint64_t kWholeMemberLimit = 64u << 20;
constexpr size_t kPieceSize = 4u << 20;
// Members inflated ahead of the one turned into runs, each on a thread,
// while their samples stay under kBytesAhead (one member at least).
constexpr size_t kMembersAhead = 6;
constexpr size_t kBytesAhead = 32u << 20;
// The capture reserves room for its runs after 1/kEstimateAfter of the
// samples, for their density so far times kEstimateMargin (below the 1/64
// of spare room that makes the capture copy its runs to give it back).
constexpr int64_t kEstimateAfter = 32;
constexpr double kEstimateMargin = 1.01;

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

[[noreturn]] void Damaged(const std::string& path, const std::string& name, const std::string& why) {
  throw HostError(ErrorKind::FileFormat,
                  path + ": logic chunk " + name + " cannot be read (" + why + "): the capture would lose samples");
}

bool InflatedWhole(const zip_stat_t& info) {
  constexpr zip_uint64_t kNeeded = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_SIZE |
                                   ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  return (info.valid & kNeeded) == kNeeded && info.comp_method == ZIP_CM_DEFLATE &&
         info.encryption_method == ZIP_EM_NONE && info.size <= kWholeMemberLimit &&
         info.comp_size <= kWholeMemberLimit;
}

// Inflates a member's deflate stream into `samples` (its size) and checks
// its CRC; the error's reason, or empty.
std::string Inflate(const std::vector<uint8_t>& compressed, std::vector<uint8_t>& samples, uint32_t crc) {
  const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  if (libdeflate_deflate_decompress(decompressor.get(), compressed.data(), compressed.size(), samples.data(),
                                    samples.size(), nullptr) != LIBDEFLATE_SUCCESS)
    return "the deflate stream is damaged";
  if (libdeflate_crc32(0, samples.data(), samples.size()) != crc) return "CRC error";
  return "";
}

}  // namespace

// A member's samples, inflated (or being inflated) on a thread of its own;
// a member that is not inflated whole has no future and is read in turn.
struct SessionRunReader::Pending {
  zip_uint64_t index;
  std::string name;
  std::future<std::vector<uint8_t>> samples;
  size_t bytes = 0;  // compressed and inflated
};

std::unique_ptr<SessionRunReader> SessionRunReader::Open(const std::string& path) {
  int error = 0;
  ArchivePtr archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
  if (!archive) return nullptr;
  std::optional<SessionLayout> layout = ReadSessionLayout(archive.get());
  if (!layout) return nullptr;
  return std::unique_ptr<SessionRunReader>(new SessionRunReader(path, std::move(archive), std::move(*layout)));
}

SessionRunReader::SessionRunReader(std::string path, ArchivePtr archive, SessionLayout layout)
    : path_(std::move(path)), archive_(std::move(archive)), layout_(std::move(layout)) {
  for (size_t i = 0; i < layout_.channels.size(); ++i)
    info_.channels.push_back(layout_.channels[i].empty() ? "D" + std::to_string(i) : layout_.channels[i]);
  info_.sampleRate = layout_.sampleRate;
  for (const zip_uint64_t index : layout_.members) {
    zip_stat_t stat;
    if (zip_stat_index(archive_.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
      info_.samples += static_cast<int64_t>(stat.size / layout_.unitSize);
  }
}

SessionRunReader::~SessionRunReader() = default;

void SessionRunReader::Push(const RunBatchSink& sink) {
  SampleRuns runs(layout_.unitSize, LogicMask(layout_.channels.size()), sink);
  std::deque<Pending> pending;
  std::vector<std::vector<uint8_t>> spare;  // buffers of members taken, for the next ones
  size_t next = 0;
  size_t bytesAhead = 0;
  for (;;) {
    while (pending.size() < kMembersAhead && next < layout_.members.size() &&
           (pending.empty() || bytesAhead < kBytesAhead)) {
      pending.push_back(Start(layout_.members[next], layout_.memberNames[next], spare));
      bytesAhead += pending.back().bytes;
      ++next;
    }
    if (pending.empty()) break;
    Pending member = std::move(pending.front());
    pending.pop_front();
    bytesAhead -= member.bytes;
    if (!member.samples.valid()) {
      ReadPieces(member.index, member.name, runs);
      continue;
    }
    std::vector<uint8_t> samples = member.samples.get();
    runs.Take(samples.data(), samples.size() / layout_.unitSize);
    spare.push_back(std::move(samples));
  }
  runs.Flush();
  info_.samples = runs.Samples();
}

// Reads the compressed bytes here (libzip is not for several threads) and
// inflates them on a thread of their own.
SessionRunReader::Pending SessionRunReader::Start(zip_uint64_t index, const std::string& name,
                                      std::vector<std::vector<uint8_t>>& spare) {
  Pending member{index, name, {}, 0};
  zip_stat_t info;
  if (zip_stat_index(archive_.get(), index, 0, &info) != 0) Damaged(path_, name, zip_strerror(archive_.get()));
  if (!InflatedWhole(info)) return member;
  std::vector<uint8_t> compressed(static_cast<size_t>(info.comp_size));
  {
    const MemberPtr file(zip_fopen_index(archive_.get(), index, ZIP_FL_COMPRESSED));
    if (!file) Damaged(path_, name, zip_strerror(archive_.get()));
    if (zip_fread(file.get(), compressed.data(), info.comp_size) != static_cast<zip_int64_t>(info.comp_size))
      Damaged(path_, name, zip_file_strerror(file.get()));
  }
  std::vector<uint8_t> samples;
  if (!spare.empty()) {
    samples = std::move(spare.back());
    spare.pop_back();
  }
  samples.resize(static_cast<size_t>(info.size));
  const uint32_t crc = info.crc;
  member.bytes = compressed.size() + samples.size();
  // Inflated here, when it is due, if no thread can start.
  member.samples = std::async(std::launch::async | std::launch::deferred,
                              [path = path_, name, crc, compressed = std::move(compressed),
                               samples = std::move(samples)]() mutable {
                                const std::string why = Inflate(compressed, samples, crc);
                                if (!why.empty()) Damaged(path, name, why);
                                return std::move(samples);
                              });
  return member;
}

// A member read through libzip a piece at a time; a piece's bytes are a
// whole number of samples.
void SessionRunReader::ReadPieces(zip_uint64_t index, const std::string& name, SampleRuns& runs) {
  const MemberPtr file(zip_fopen_index(archive_.get(), index, 0));
  if (!file) Damaged(path_, name, zip_strerror(archive_.get()));
  std::vector<uint8_t> piece(kPieceSize / layout_.unitSize * layout_.unitSize);
  for (;;) {
    const zip_int64_t read = zip_fread(file.get(), piece.data(), piece.size());
    if (read < 0) Damaged(path_, name, zip_file_strerror(file.get()));
    runs.Take(piece.data(), static_cast<uint64_t>(read) / layout_.unitSize);
    if (static_cast<size_t>(read) < piece.size()) return;
  }
}

std::optional<Capture> ReadSessionDirect(const std::string& path, const SigrokOptions& options) {
  const std::unique_ptr<SessionRunReader> reader = SessionRunReader::Open(path);
  if (!reader) return std::nullopt;
  const int64_t samples = reader->Info().samples;
  Capture capture;
  // Room for the runs from their density so far, once 1/kEstimateAfter of
  // the samples are read and again whenever the runs would outgrow it, so
  // that they are not copied into a vector twice their size again and again
  // (nor the vector left much larger than its runs).
  size_t room = 0;
  const auto take = [&](const Run* runs, size_t count) {
    const int64_t reached = runs[count - 1].start + 1;
    const size_t needed = capture.RunCount() + count;
    if ((room == 0 && reached >= samples / kEstimateAfter) || (room != 0 && needed > room)) {
      const double expected = static_cast<double>(needed) * static_cast<double>(samples) /
                              static_cast<double>(reached) * kEstimateMargin;
      room = std::max(needed, static_cast<size_t>(std::min(expected, static_cast<double>(samples))));
      capture.ReserveRuns(room);
    }
    for (size_t i = 0; i < count; ++i) capture.AppendRun(runs[i].start, runs[i].sample);
  };
  try {
    reader->Push(take);
  } catch (const std::bad_alloc&) {
    const int64_t reached = capture.RunCount() ? capture.Runs().back().start : 0;
    throw HostError(ErrorKind::Capture, path + ": " + OutOfMemoryText(capture, std::to_string(reached) + " samples"));
  }
  for (const std::string& name : reader->Info().channels) capture.AddChannel(name);
  capture.SetEnd(reader->Info().samples);
  capture.ShrinkToFit();
  return FinishSigrokCapture(std::move(capture), reader->Info().sampleRate, path, options);
}

Capture ReadSessionFile(const std::string& path, const SigrokOptions& options) {
  CheckSessionArchive(path);
  if (std::optional<Capture> capture = ReadSessionDirect(path, options)) return std::move(*capture);
  return ReadSigrokSession(path, options);
}

}  // namespace lxhost
