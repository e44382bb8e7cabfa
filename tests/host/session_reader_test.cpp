// The direct session reader against libsigrok's session path: for every
// session the direct reader takes (golden cases made by `lxhost synth`,
// hand-made sessions of every unit size, chunks of odd sizes and ending
// mid-run, disabled, renamed and analog channels, random sessions), both
// give the same runs, channel names, rate and end; sessions it leaves to
// libsigrok read as libsigrok reads them; a damaged chunk is an error
// instead of samples silently lost. SampleRuns is checked against a
// sample-by-sample reference over data handed in pieces.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/capture/capture_loader.h"
#include "host/capture/sample_runs.h"
#include "host/capture/session_reader.h"
#include "host/capture/sigrok_reader.h"
#include "host/error.h"
#include "tests/temp_dir.h"

namespace {

using lxhost::Capture;
using lxhost::HostError;
using lxhost::Run;
using lxhost::SampleVector;
using lxhost::SigrokOptions;

// Writes sessions as zip archives in a temporary folder, reads each by two routes and compares
// what came out. A session starts as a list of named members: the metadata text and the sample
// bytes, cut into chunks. Each read ends as an Outcome, in which a HostError is held as text, so
// that failures compare like results. The table of cases also records which sessions the direct
// reader has to decline, and the random and golden sessions must all be taken by it. The damage
// test and the run scan stand apart: one expects an error, the other feeds SampleRuns from memory.
struct Entry {
  std::string name;
  std::string content;
  bool stored = false;  // kept uncompressed instead of deflated
};
using Entries = std::vector<Entry>;

class SessionDir {
 public:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  // Makes the archive anew, since ZIP_TRUNCATE drops whatever was at that path. Members go in by
  // the order of `entries`, and with ZIP_FL_OVERWRITE a second entry of the same name replaces the
  // first instead of failing.
  std::string Session(const std::string& name, const Entries& entries) const {
    int error = 0;
    zip_t* archive = zip_open(Path(name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const Entry& e : entries) {
      // The last argument 0 leaves the bytes with the caller: libzip neither copies nor frees
      // them, so `entries` must stay unchanged until the archive is closed.
      zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
      const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_OVERWRITE);
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                               0);
    }
    zip_close(archive);  // reads the buffers, which live until here
    return Path(name);
  }

 private:
  const lxtest::TempDir dir_{"lx_session_reader"};
};

// What a read gave: the capture's facts, or the error's text.
struct Outcome {
  // Each run as its first sample's index and the sample's bytes; a run lasts until the next one's
  // start, the last until `end`.
  std::vector<std::pair<int64_t, SampleVector>> runs;
  std::vector<std::string> channels;
  int64_t rate = 0;
  int64_t end = 0;
  std::string error;
  // The error text counts too: a failed read has everything else at its default, so two failures
  // are equal only when they say the same.
  bool operator==(const Outcome& o) const {
    return runs == o.runs && channels == o.channels && rate == o.rate && end == o.end && error == o.error;
  }
};

// gtest prints a mismatch through this. It shows at most 12 runs and of each sample the first two
// bytes in hex, so a run at 5 with bytes 0x1F 0x02 reads "5:1f.2". Outcomes that differ later, or
// in higher bytes, can print alike.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (!o.error.empty()) return os << "error: " << o.error;
  os << o.runs.size() << " runs, end " << o.end << ", rate " << o.rate << ", channels";
  for (const auto& c : o.channels) os << " '" << c << "'";
  for (size_t i = 0; i < o.runs.size() && i < 12; ++i) {
    os << (i ? " " : "; runs ") << o.runs[i].first << ":";
    // Back to decimal after each byte, because std::hex stays set on the stream and would turn the
    // next start into hex.
    for (int b = 0; b < 2; ++b) os << std::hex << int(o.runs[i].second[b]) << std::dec << (b ? "" : ".");
  }
  return os;
}

Outcome OutcomeOf(const Capture& capture) {
  Outcome o;
  for (const Run& run : capture.Runs()) o.runs.emplace_back(run.start, run.sample);
  o.channels = capture.ChannelNames();
  o.rate = capture.SampleRate();
  o.end = capture.End();
  return o;
}

// Turns a HostError into an Outcome, so that both readers' failures can be compared. Any other
// exception passes through and fails the test.
template <typename Read>
Outcome Try(Read read) {
  try {
    return OutcomeOf(read());
  } catch (const HostError& e) {
    Outcome o;
    o.error = e.what();
    return o;
  }
}

Outcome ThroughLibsigrok(const std::string& path, const SigrokOptions& options = {}) {
  return Try([&] { return lxhost::ReadSigrokSession(path, options); });
}

// The direct reader's outcome; `taken` says whether it read the session
// itself.
Outcome Direct(const std::string& path, bool& taken, const SigrokOptions& options = {}) {
  // Set before the read, so that a session on which the direct reader throws counts as taken and
  // its error is compared with libsigrok's. Only an empty optional clears it; the Outcome is then
  // that of a default Capture and says nothing about the session.
  taken = true;
  return Try([&] {
    std::optional<Capture> capture = lxhost::ReadSessionDirect(path, options);
    taken = capture.has_value();
    return capture ? std::move(*capture) : Capture();
  });
}

// The device lines land in [device 1] in the order given, which the case with a probe key before
// the count depends on. They must end with a newline, as a further section may be appended. The
// capturefile value is the prefix of the names that Chunks gives.
std::string Metadata(const std::string& deviceLines) {
  return "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n" + deviceLines;
}

// `samples` samples of `unit` bytes, runs of random length (1 to
// `longest`), each sample's bytes random.
std::string RandomSamples(std::mt19937& random, size_t unit, size_t samples, int longest) {
  // Two neighbouring runs may draw the same bytes, so a run in the data can be longer than
  // `longest`, which must be at least 1.
  std::string data;
  std::string sample(unit, '\0');
  while (data.size() < samples * unit) {
    for (char& b : sample) b = static_cast<char>(random() & 0xFF);
    const size_t length = 1 + random() % static_cast<unsigned>(longest);
    // The second condition cuts the last run short, so the result has exactly samples * unit
    // bytes.
    for (size_t i = 0; i < length && data.size() < samples * unit; ++i) data += sample;
  }
  return data;
}

// The samples cut into chunks logic-1-1, logic-1-2, ... of the sizes given
// in turn (the last size repeated).
Entries Chunks(const std::string& data, const std::vector<size_t>& sizes, bool stored = false) {
  // Empty data gives no chunk at all. `sizes` must not be empty, and its last size must be above 0
  // or the loop would not advance. Sizes {1, 7, 333, 64, 65, 1000} cut 5000 bytes into those six,
  // three more of 1000 and a last one of 530, which substr clips to what is left.
  Entries chunks;
  size_t at = 0;
  for (size_t n = 0; at < data.size(); ++n) {
    const size_t size = sizes[std::min(n, sizes.size() - 1)];
    chunks.push_back({"logic-1-" + std::to_string(n + 1), data.substr(at, size), stored});
    at += size;
  }
  return chunks;
}

// The version member comes first, and VersionThree relies on that when it rewrites entry 0.
Entries Session(const std::string& metadata, Entries members) {
  Entries entries = {{"version", "2"}, {"metadata", metadata}};
  for (Entry& m : members) entries.push_back(std::move(m));
  return entries;
}

struct SessionCase {
  const char* name;
  // A plain function pointer, so a case's archive content is made when its test runs and not while
  // the table is initialised.
  Entries (*make)();
  bool direct;  // read by the direct reader, not left to libsigrok
  SigrokOptions options;
};

// One generator for all table cases, with a fixed seed. A case's samples depend on the cases run
// before it in the same process, so a filtered run sees other data than a full one; both readers
// still read the same file.
std::mt19937& Random() {
  static std::mt19937 random(19);
  return random;
}

const SessionCase kCases[] = {
    {"OneByteEightChannelsOddChunks",
     [] {
       return Session(Metadata("total probes=8\nsamplerate=100 MHz\ntotal analog=0\nprobe1=T1S\nprobe2=EN\n"
                               "probe3=IRQ\nprobe4=D3\nprobe5=D4\nprobe6=D5\nprobe7=D6\nprobe8=D7\nunitsize=1\n"),
                      Chunks(RandomSamples(Random(), 1, 5000, 40), {1, 7, 333, 64, 65, 1000}));
     },
     true, {}},
    {"ThreeChannelsIgnoreTheBitsAbove",
     [] {
       // All eight bits of a byte are random but only three have a channel: 0x05 and 0x0D differ
       // just in bit 3 and must not start a new run.
       return Session(Metadata("total probes=3\nsamplerate=1000000\nprobe1=a\nprobe2=b\nprobe3=c\nunitsize=1\n"),
                      Chunks(RandomSamples(Random(), 1, 3000, 9), {129}));
     },
     true, {}},
    {"TwoBytesChunksEndingInsideASample",
     [] {
       // The first chunk of 7 bytes holds three samples and half of the fourth, whose other byte
       // opens the second chunk.
       return Session(Metadata("total probes=12\nsamplerate=50000000\nprobe1=x\nunitsize=2\n"),
                      Chunks(RandomSamples(Random(), 2, 4000, 30), {7, 201, 1001}));
     },
     true, {}},
    {"FourBytesDisabledAndRenamedChannels",
     [] {
       // probe1 has an empty name, probe3 and probe27 have names, and the other probes have no
       // line. Probe 27 is bit 26, so the fourth byte of the unit matters too.
       return Session(Metadata("total probes=27\nsamplerate=25 MHz\nprobe3=clock\nprobe1=\nprobe27=last\n"
                               "unitsize=4\n"),
                      Chunks(RandomSamples(Random(), 4, 4000, 80), {4096, 100, 4000}));
     },
     true, {}},
    {"ThreeBytesSampleBySample",
     [] {
       // 301 bytes are 100 samples and one byte, and 600 is a multiple of 3, so every chunk border
       // falls one byte into a sample.
       return Session(Metadata("total probes=20\nsamplerate=10000\nprobe20=top\nunitsize=3\n"),
                      Chunks(RandomSamples(Random(), 3, 3000, 12), {301, 600}));
     },
     true, {}},
    {"EightBytes",
     [] {
       // The first chunk is 65 samples and 3 bytes; the following ones, of whole samples in size,
       // keep that shift.
       return Session(Metadata("total probes=61\nsamplerate=2 GHz\nprobe1=a\nprobe61=z\nunitsize=8\n"),
                      Chunks(RandomSamples(Random(), 8, 3000, 20), {8 * 65 + 3, 8000}));
     },
     true, {}},
    {"SixteenBytesAllChannels",
     [] {
       // The first chunk ends on a sample, after 70 of them; the second has 312 and a half.
       return Session(Metadata("total probes=128\nsamplerate=1000\nprobe128=last\nprobe9=D9\nunitsize=16\n"),
                      Chunks(RandomSamples(Random(), 16, 2000, 20), {16 * 70, 5000}));
     },
     true, {}},
    {"UnitLargerThanTheChannelsNeed",
     [] {
       // Two channels would fit in one byte; the second byte of each sample is random and belongs
       // to no channel.
       return Session(Metadata("total probes=2\nsamplerate=100000000\nprobe2=b\nunitsize=2\n"),
                      Chunks(RandomSamples(Random(), 2, 2000, 50), {2000}));
     },
     true, {}},
    {"LongRunsAcrossChunks",
     [] {
       // Runs of up to 30000 samples can cover the 3-byte chunk entirely, so a run has to survive
       // a chunk in which nothing changes.
       return Session(Metadata("total probes=1\nsamplerate=100000000\nprobe1=T1S\nunitsize=1\n"),
                      Chunks(RandomSamples(Random(), 1, 200000, 30000), {65536, 3, 65536}));
     },
     true, {}},
    {"StoredChunks",
     [] {
       // The final `true` stores the chunks uncompressed.
       return Session(Metadata("total probes=8\nsamplerate=100000000\nprobe1=T1S\nunitsize=1\n"),
                      Chunks(RandomSamples(Random(), 1, 20000, 10), {4999, 10000}, true));
     },
     true, {}},
    {"AnalogChannelsBeside",
     [] {
       Entries members = Chunks(RandomSamples(Random(), 1, 3000, 25), {1000});
       members.push_back({"analog-1-5-1", std::string(4000, '\x3f')});
       members.push_back({"analog-1-6-1", std::string(4000, '\x40')});
       return Session(Metadata("total probes=4\nsamplerate=1 MHz\ntotal analog=2\nprobe1=A\nanalog5=V1\n"
                               "analog6=V2\nunitsize=1\n"),
                      members);
     },
     true, {}},
    {"OneWholeCaptureFile",
     [] {
       // The member carries the capturefile name itself, without a chunk number.
       return Session(Metadata("total probes=8\nsamplerate=100000000\nprobe1=T1S\nunitsize=1\n"),
                      {{"logic-1", RandomSamples(Random(), 1, 3000, 20)}});
     },
     true, {}},
    {"NoSamples",
     [] {
       // Written by hand because Chunks gives no member for empty data; here the chunk exists and
       // is empty.
       return Session(Metadata("total probes=8\nsamplerate=100000000\nprobe1=T1S\nunitsize=1\n"), {{"logic-1-1", ""}});
     },
     true, {}},
    {"NoSampleRate",
     [] { return Session(Metadata("total probes=8\nprobe1=T1S\nunitsize=1\n"), Chunks(RandomSamples(Random(), 1, 900, 9), {100})); },
     true, {}},
    {"ConvertedToAnotherRate",
     [] {
       // The target is 2.5 times the recorded rate, so a start at sample 3 lies at 7.5: the
       // readers must settle such fractions alike.
       return Session(Metadata("total probes=8\nsamplerate=100000000\nprobe1=T1S\nunitsize=1\n"),
                      Chunks(RandomSamples(Random(), 1, 5000, 9), {1000}));
     },
     true, {250'000'000, ""}},
    {"RateBeyondSixtyThreeBits",
     [] {
       // The rate is 2^63, one more than an int64_t can hold. The sample string needs its explicit
       // length, as it begins with a zero byte at which a C string would end.
       return Session(Metadata("total probes=1\nsamplerate=9223372036854775808\nprobe1=T1S\nunitsize=1\n"),
                      {{"logic-1-1", std::string("\0\1\0\1", 4)}});
     },
     true, {}},
    // Left to libsigrok:
    {"ProbeKeyBeforeTheCount",
     [] {
       // Apart from its place before the count, the probe line is an ordinary one; the order alone
       // makes the direct reader decline.
       return Session(Metadata("probe1=early\ntotal probes=2\nsamplerate=1000\nunitsize=1\n"),
                      {{"logic-1-1", std::string("\0\1\2\3", 4)}});
     },
     false, {}},
    {"NoChannelEnabled",
     [] {
       return Session(Metadata("total probes=8\nsamplerate=1000\nunitsize=1\n"),
                      {{"logic-1-1", std::string("\0\1\2\3", 4)}});
     },
     false, {}},
    {"NoUnitSize",
     [] { return Session(Metadata("total probes=8\nsamplerate=1000\n"), {}); }, false, {}},
    {"UnitSizeBeyondSixteen",
     [] {
       // 34 bytes are two whole samples of 17, so the unit size is the only thing out of range.
       return Session(Metadata("total probes=8\nsamplerate=1000\nunitsize=17\n"),
                      {{"logic-1-1", std::string(34, '\1')}});
     },
     false, {}},
    {"TwoDevices",
     [] {
       return Session(Metadata("total probes=1\nsamplerate=1000\nunitsize=1\n") +
                          "[device 2]\ncapturefile=logic-2\ntotal probes=1\nunitsize=1\n",
                      {{"logic-1-1", std::string("\0\1", 2)}, {"logic-2-1", std::string("\1\0", 2)}});
     },
     false, {}},
    {"VersionThree",
     [] {
       Entries e = Session(Metadata("total probes=1\nsamplerate=1000\nunitsize=1\n"),
                           {{"logic-1-1", std::string("\0\1", 2)}});
       e[0].content = "3";
       return e;
     },
     false, {}},
    {"NoLogicChannels",
     [] {
       return Session(Metadata("total probes=0\nsamplerate=1000\nunitsize=1\n"),
                      {{"logic-1-1", std::string("\0\1", 2)}});
     },
     false, {}},
};

class SessionReader : public ::testing::TestWithParam<SessionCase> {};

// Checks who read the session as well as what was read, so a direct reader that starts to decline
// a session it should take fails even though the fallback would give the right result.
TEST_P(SessionReader, ReadsAsLibsigrokReads) {
  const SessionCase& c = GetParam();
  const SessionDir dir;
  const std::string path = dir.Session("s.sr", c.make());
  bool taken = false;
  const Outcome direct = Direct(path, taken, c.options);
  EXPECT_EQ(taken, c.direct);
  if (taken) {
    // Compared only when taken: otherwise `direct` describes an empty Capture.
    EXPECT_EQ(direct, ThroughLibsigrok(path, c.options));
  }
  // ReadSessionFile must agree with libsigrok for every case, whichever reader ends up doing the
  // work.
  EXPECT_EQ(Try([&] { return lxhost::ReadSessionFile(path, c.options); }), ThroughLibsigrok(path, c.options));
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionReader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random sessions: unit sizes 1, 2, 3, 4, 8, 16, chunk sizes that split
// samples, runs from 1 sample to longer than a chunk, some channels named.
TEST(SessionReaderRandom, ReadsAsLibsigrokReads) {
  std::mt19937 random(2026);
  // Eight entries over 24 rounds: the list is gone through three times, so sizes 1 and 2 get six
  // rounds each and the others three.
  constexpr size_t kUnits[] = {1, 2, 4, 1, 3, 8, 16, 2};
  for (int round = 0; round < 24; ++round) {
    const size_t unit = kUnits[round % std::size(kUnits)];
    const int channels = 1 + static_cast<int>(random() % (8 * unit));
    std::string lines = "total probes=" + std::to_string(channels) + "\nsamplerate=" +
                        std::to_string(1 + random() % 1'000'000'000) + "\n";
    // Channel 1 always gets a name. A session without any enabled channel is left to libsigrok,
    // and the ASSERT on `taken` below would then fail by chance.
    for (int c = 0; c < channels; ++c)
      if (c == 0 || random() % 3 == 0) lines += "probe" + std::to_string(c + 1) + "=ch" + std::to_string(random() % 100) + "\n";
    lines += "unitsize=" + std::to_string(unit) + "\n";
    const std::string data = RandomSamples(random, unit, 1000 + random() % 20000, 1 + static_cast<int>(random() % 500));
    std::vector<size_t> sizes;
    for (int i = 0; i < 5; ++i) sizes.push_back(1 + random() % 3000);
    const SessionDir dir;
    const std::string path = dir.Session("r.sr", Session(Metadata(lines), Chunks(data, sizes, round % 5 == 0)));
    bool taken = false;
    const Outcome direct = Direct(path, taken);
    ASSERT_TRUE(taken) << "round " << round;
    ASSERT_EQ(direct, ThroughLibsigrok(path)) << "round " << round << ", unit " << unit;
  }
}

// The golden cases' captures, written as sessions by lxhost synth.
TEST(SessionReaderGolden, SynthesizedSessionsReadAsLibsigrokReadsThem) {
  // A line such as "demo | synth:--demo | x" gives the name "demo" and the arguments "--demo ".
  // The marker is 8 characters long, hence the 8 in the substr; if no further '|' follows, the
  // length is huge and substr stops at the line's end.
  std::ifstream cases(std::string(LX_SOURCE_DIR) + "/tests/e2e/cases.txt");
  std::string line;
  int sessions = 0;
  const SessionDir dir;
  while (std::getline(cases, line)) {
    const size_t synth = line.find("| synth:");
    if (line.empty() || line[0] == '#' || synth == std::string::npos) continue;
    const size_t end = line.find('|', synth + 1);
    const std::string args = line.substr(synth + 8, end - synth - 8);
    const std::string name = line.substr(0, line.find_first_of(" \t|"));
    const std::string path = dir.Path(name + ".sr");
    // Run by the shell, which splits the arguments. Only standard output is dropped, so an error
    // message still reaches the test log.
    const std::string command = std::string(LX_HOST_PATH) + " synth " + args + " -o " + path + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    bool taken = false;
    const Outcome direct = Direct(path, taken);
    ASSERT_TRUE(taken) << name;
    // Two reads that fail alike would compare equal, so the golden sessions must also give runs.
    EXPECT_FALSE(direct.runs.empty()) << name;
    EXPECT_EQ(direct, ThroughLibsigrok(path)) << name;
    ++sessions;
  }
  // Without this the test would pass if the case list could not be opened or its synth marker
  // changed.
  EXPECT_GT(sessions, 0);
}

// A deflated chunk with a byte changed: libsigrok would end the chunk there
// and join the next one to it.
TEST(SessionReaderDamage, DamagedChunkIsAnErrorNamingIt) {
  std::mt19937 random(3);
  std::string samples(1 << 16, '\0');
  // Four random bits per byte deflate to about half, some 32 KB. Byte 2000 of the archive, behind
  // the two small members, is therefore inside the compressed data of logic-1-1.
  for (char& b : samples) b = static_cast<char>(random() & 0x0F);
  const SessionDir dir;
  const std::string path =
      dir.Session("d.sr", Session(Metadata("total probes=4\nsamplerate=1000\nprobe1=T1S\nunitsize=1\n"),
                                  {{"logic-1-1", samples}, {"logic-1-2", std::string(100, '\1')}}));
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(2000);
  file.put('\x55');
  // Closed before the read so that the changed byte is in the file and not still in the stream's
  // buffer.
  file.close();
  try {
    lxhost::LoadCapture(path);
    FAIL() << "a damaged chunk read without an error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Kind(), lxhost::ErrorKind::FileFormat);
    // The text is matched up to the opening bracket only; the reason inside it may vary.
    EXPECT_NE(std::string(e.what()).find(path + ": logic chunk logic-1-1 cannot be read ("), std::string::npos)
        << e.what();
  }
}

// SampleRuns against a sample-by-sample reference, the samples handed in
// pieces of random sizes (a run continues across pieces).
TEST(SampleRunsScan, FindsEveryChangeAcrossPieces) {
  std::mt19937 random(7);
  for (const size_t unit : {1, 2, 3, 4, 5, 8, 12, 16}) {
    for (int round = 0; round < 4; ++round) {
      // Round 0: one piece of short runs, more than a batch of runs.
      const size_t samples = round == 0 ? 30000 : 500 + random() % 3000;
      const int longest = round == 0 ? 3 : 1 + static_cast<int>(random() % 100);
      const std::string data = RandomSamples(random, unit, samples, longest);
      SampleVector mask{};
      // A random mask makes some samples differ only in bits that do not count. The reference
      // masks before it compares, so such samples belong to one run.
      for (size_t b = 0; b < unit; ++b) mask[b] = static_cast<uint8_t>(random());
      std::vector<std::pair<int64_t, SampleVector>> expected;
      for (size_t i = 0; i < samples; ++i) {
        // Bytes beyond the unit stay zero, and SampleRuns must deliver them as zero too.
        SampleVector s{};
        for (size_t b = 0; b < unit; ++b) s[b] = static_cast<uint8_t>(data[i * unit + b] & mask[b]);
        if (expected.empty() || expected.back().second != s) expected.emplace_back(static_cast<int64_t>(i), s);
      }
      std::vector<std::pair<int64_t, SampleVector>> got;
      // The runs come in batches, possibly several per piece, and are copied out during the call.
      lxhost::SampleRuns runs(unit, mask, [&got](const lxhost::Run* batch, size_t count) {
        for (size_t i = 0; i < count; ++i) got.emplace_back(batch[i].start, batch[i].sample);
      });
      for (size_t at = 0; at < samples;) {
        // A random piece can be 0 samples long, which hands over an empty piece and must change
        // nothing.
        const size_t piece = round == 0 ? samples : std::min<size_t>(samples - at, random() % 200);
        runs.Take(reinterpret_cast<const uint8_t*>(data.data()) + at * unit, piece);
        at += piece;
      }
      // Needed before the comparison: runs not yet handed over in a full batch arrive only now.
      runs.Flush();
      EXPECT_EQ(runs.Samples(), static_cast<int64_t>(samples));
      ASSERT_EQ(got, expected) << "unit " << unit << ", round " << round;
    }
  }
}

}  // namespace
