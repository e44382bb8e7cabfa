#include "host/synth/sigrok_session_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/error.h"
#include "host/output/output_file.h"

namespace lxhost::synth {

namespace {

constexpr size_t kDrainSize = 1 << 20;
constexpr uint64_t kChunkSize = 4u << 20;  // bytes of samples per logic-1-N file
constexpr zip_uint32_t kCompressionLevel = 1;

HostError ZipError(const std::string& path, zip_t* archive, const std::string& what) {
  return HostError(ErrorKind::FileWrite,
                   path + ": " + what + ": " + (archive ? zip_strerror(archive) : "libzip error"));
}

}  // namespace

SigrokSessionWriter::SigrokSessionWriter(std::string path) : path_(std::move(path)) {}

SigrokSessionWriter::~SigrokSessionWriter() {
  if (samples_) std::fclose(samples_);
  if (!samplesPath_.empty()) std::remove(samplesPath_.c_str());
}

// The samples wait in a file of their own beside the session, created
// exclusively under an unpredictable name (mkostemp: O_EXCL, 0600).
void SigrokSessionWriter::Begin(int64_t sampleRate, const std::vector<std::string>& channels) {
  RequireRegularFile(path_, "sigrok session file");
  std::string name = path_ + ".samples.XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0 || !(samples_ = ::fdopen(fd, "w+b"))) {
    const int error = errno;
    if (fd >= 0) ::close(fd), std::remove(name.c_str());
    throw HostError(ErrorKind::FileOpen, name + ": cannot create the temporary sample file: " + std::strerror(error));
  }
  samplesPath_ = name;
  sampleRate_ = sampleRate;
  channels_ = channels;
  unitSize_ = std::max<size_t>(1, (channels.size() + 7) / 8);
}

void SigrokSessionWriter::Drain() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), samples_) != buffer_.size())
    throw HostError(ErrorKind::FileWrite, "cannot write the samples of the session file " + path_ + ": " + std::strerror(errno));
  buffer_.clear();
}

// Writes the current level for every sample up to `until`.
void SigrokSessionWriter::Fill(int64_t until) {
  if (unitSize_ == 1) {
    while (position_ < until) {
      const size_t n = static_cast<size_t>(
          std::min<int64_t>(until - position_, static_cast<int64_t>(kDrainSize)));
      buffer_.insert(buffer_.end(), n, level_[0]);
      position_ += static_cast<int64_t>(n);
      if (buffer_.size() >= kDrainSize) Drain();
    }
    return;
  }
  for (; position_ < until; ++position_) {
    buffer_.insert(buffer_.end(), level_.begin(), level_.begin() + static_cast<long>(unitSize_));
    if (buffer_.size() >= kDrainSize) Drain();
  }
}

void SigrokSessionWriter::Append(int64_t start, const SampleVector& sample) {
  Fill(start);
  level_ = sample;
}

std::string SigrokSessionWriter::Metadata() const {
  std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n";
  text += "total probes=" + std::to_string(channels_.size()) + "\n";
  text += "samplerate=" + std::to_string(sampleRate_) + "\n";
  text += "total analog=0\n";
  for (size_t i = 0; i < channels_.size(); ++i)
    text += "probe" + std::to_string(i + 1) + "=" + channels_[i] + "\n";
  text += "unitsize=" + std::to_string(unitSize_) + "\n";
  return text;
}

void SigrokSessionWriter::BuildArchive() {
  int error = 0;
  zip_t* archive = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    const std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw HostError(ErrorKind::FileCreate, path_ + ": cannot create the session file: " + why);
  }
  static const char kVersion[] = "2";
  const std::string metadata = Metadata();
  auto add = [&](const std::string& name, zip_source_t* source) {
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    // Samples repeat in long runs, where higher levels spend their time
    // on long match chains for little gain.
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                              kCompressionLevel) < 0) {
      if (source && index < 0) zip_source_free(source);
      const HostError e = ZipError(path_, archive, "cannot add " + name);
      zip_discard(archive);
      throw e;
    }
  };
  add("version", zip_source_buffer(archive, kVersion, 1, 0));
  add("metadata", zip_source_buffer(archive, metadata.data(), metadata.size(), 0));
  const uint64_t total = static_cast<uint64_t>(position_) * unitSize_;
  const uint64_t chunk = kChunkSize - kChunkSize % unitSize_;
  for (uint64_t offset = 0, n = 1; offset < total; offset += chunk, ++n)
    add("logic-1-" + std::to_string(n),
        zip_source_file(archive, samplesPath_.c_str(), offset,
                        static_cast<zip_int64_t>(std::min(chunk, total - offset))));
  if (zip_close(archive) < 0) {
    const HostError e = ZipError(path_, archive, "cannot write the session file");
    zip_discard(archive);
    throw e;
  }
}

void SigrokSessionWriter::Finish(int64_t end) {
  Fill(end);
  Drain();
  const int flushed = std::fflush(samples_);
  const int closed = std::fclose(samples_);
  samples_ = nullptr;
  if (flushed != 0 || closed != 0) throw HostError(ErrorKind::FileWrite, "cannot write the samples of the session file " + path_ + ": " + std::strerror(errno));
  BuildArchive();
  std::remove(samplesPath_.c_str());
  samplesPath_.clear();
}

void WriteSigrokSession(const Capture& capture, const std::string& path) {
  SigrokSessionWriter writer(path);
  writer.Begin(capture.SampleRate(), capture.ChannelNames());
  for (const Run& run : capture.Runs()) writer.Append(run.start, run.sample);
  writer.Finish(capture.End());
}

}  // namespace lxhost::synth
