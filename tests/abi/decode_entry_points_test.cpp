// Analysis and DecodeProc through the loaded library, as the host calls
// them: a synthesized demo capture, the arrays Analysis hands over, the
// host's result store, and the refusals.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <vector>

#include "decoder/item_codes.h"
#include "host/decode/decode_run.h"
#include "host/plugin/host_session.h"
#include "host/plugin/plugin_library.h"
#include "host/synth/demo_scenario.h"
#include "host/synth/synthesizer.h"

namespace {

using lxhost::Capture;

const lxhost::PluginLibrary& Plugin() {
  static lxhost::PluginLibrary plugin(LX_PLUGIN_PATH);
  return plugin;
}

const Capture& Demo() {
  static const Capture capture =
      lxhost::synth::SynthesizeCapture(lxhost::synth::DemoFrames(), lxhost::synth::SynthOptions{});
  return capture;
}

class DecodeEntryPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    session_.AnnounceDirectory(dir_.path().toStdString());
    lxhost::FillSettings(session_.Settings(), session_.Entry(), Demo(), request_, &abort_);
  }
  QTemporaryDir dir_;
  lxhost::HostSession session_{Plugin()};
  lxhost::DecodeRequest request_;
  int32_t abort_ = 0;
};

TEST_F(DecodeEntryPoints, AnalysisAndDecodeProcGiveTheSameItems) {
  lx::SettingsRecord& s = session_.Settings();
  const int count = session_.Entry().analysis(&s);
  ASSERT_GT(count, 100);
  EXPECT_EQ(s.progress, 1000);
  const std::vector<uint32_t> codes(s.itemCodes, s.itemCodes + count);
  const std::vector<int64_t> positions(s.positions, s.positions + count);
  EXPECT_EQ(positions.front(), 0);
  EXPECT_EQ(positions.back(), Demo().End());
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

  ASSERT_EQ(session_.Entry().decodeProc(&s, session_.Store().Interface()), 1);
  EXPECT_EQ(session_.Store().Codes(), codes);
  EXPECT_EQ(session_.Store().Positions(), positions);
  // Every kind the demo sends is there.
  for (auto kind : {lx::item::Kind::Beacon, lx::item::Kind::EsdOk, lx::item::Kind::EsdErr, lx::item::Kind::EsdBrs,
                    lx::item::Kind::Nit, lx::item::Kind::FrameByte})
    EXPECT_TRUE(std::any_of(codes.begin(), codes.end(), [kind](uint32_t c) { return lx::item::KindOf(c) == kind; }))
        << static_cast<int>(kind);
}

uint8_t Refuse() { return 1; }

TEST_F(DecodeEntryPoints, StartCheckRefusalGivesZeroFromBoth) {
  lx::SettingsRecord& s = session_.Settings();
  s.startCheck = &Refuse;
  EXPECT_EQ(session_.Entry().analysis(&s), 0);
  EXPECT_EQ(session_.Entry().decodeProc(&s, session_.Store().Interface()), 0);
  EXPECT_TRUE(session_.Store().Codes().empty());
}

TEST_F(DecodeEntryPoints, NullArgumentsAreRefused) {
  EXPECT_EQ(session_.Entry().analysis(nullptr), 0);
  EXPECT_EQ(session_.Entry().decodeProc(&session_.Settings(), nullptr), 0);
  EXPECT_EQ(session_.Entry().reportProc(&session_.Settings(), nullptr), 1);
}

}  // namespace
