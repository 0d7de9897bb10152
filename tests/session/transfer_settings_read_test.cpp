// The long read of the settings image through the stream handler, what its completion does
// depending on its purpose, and the follow-ups of applying the image: the settings version
// proposal, the touch-strength scale, event mode, a software reset and a failed "Setup Complete".

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "SessionFixture.h"

namespace sessiontest {
namespace {

// One frame more than kStreamingRestartCount; StartSession emits one frame beyond this, so the
// decoder has passed the streaming restart before the test reads the image.
constexpr int kSettledFrames = kStreamingRestartCount + 1;

// Drives the session through the long read of the chip's image. It has helpers that start a
// session, write and read the simulated chip directly, and hand hand-built long-read packets to
// the stream handler.
class SettingsRead : public SessionFixture {
protected:
  // A session as the Start button leaves it, with the start-up read done and frames flowing.
  void StartSession() {
    // The Start button begins the start-up read itself, so the helper waits for that read to end
    // before it emits any frames.
    Form->SessionHost.StartButtonClick();
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    // EmitFrames returns how many frames actually went out, so any shortfall fails the helper here
    // rather than later in PumpUntil.
    ASSERT_EQ(EmitFrames(kSettledFrames + 1), kSettledFrames + 1);
    ASSERT_TRUE(PumpUntil([&] { return Form->Session.FramesDecoded() > 0; }));
  }

  // A whole-image read of the chip, handed through the stream until it is complete.
  void ReadImage(bool Startup) {
    // ReadAllVol gives true only when the read was started; completion is then awaited by pumping
    // until Reading() turns false.
    ASSERT_TRUE(Form->Session.Transfer.ReadAllVol(Startup));
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
  }

  // Bytes is taken by value and captured by reference in the lambda, so it lives for the whole
  // write.
  void WriteChip(uint16_t Address, std::vector<uint8_t> Bytes) {
    WithChip([&](TSimTrackpad& Chip) { ASSERT_TRUE(Chip.Write(Address, Bytes.data(), Bytes.size())); });
  }

  // Value is zero-initialised and the result of Chip.Read is not checked, so the helper returns
  // whatever Read left in Value.
  uint8_t ReadChip(uint16_t Address) {
    uint8_t Value = 0;
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Address, 1, &Value); });
    return Value;
  }

  // A long-read packet of the fixture's CT: type 0xB, packet index, then Data.
  static std::array<uint8_t, 35> Packet(uint8_t Index, uint8_t Fill) {
    // 35 bytes: three header bytes, then 32 data bytes; value-initialisation zeroes the header
    // before it is filled.
    std::array<uint8_t, 35> Frame{};
    Frame[0] = 0x0B;
    Frame[1] = 0xFF;
    Frame[2] = Index;
    // Data byte j is Fill + 3 + j modulo 256. For example, Fill 5 and j 7 give 15, which is what
    // the completeness test expects at offset 5 * 32 + 7.
    for (int i = 3; i < 35; ++i) Frame[i] = static_cast<uint8_t>(Fill + i);
    return Frame;
  }

  // Every packet is passed with length 35, the full size of Packet's array.
  void Feed(const std::array<uint8_t, 35>& Frame) { Form->Session.KTP640Device1Streaming(35, 0, Frame.data()); }

  // A long read in progress, started for saving a settings file, so that completing it applies nothing.
  void BeginReadForSaving(int& Saved) {
    ASSERT_TRUE(OpenSession());
    // The handler captures the caller's Saved by reference, so Saved must outlive the read.
    Form->Session.Transfer.OnSaveSettingsRead = [&] { ++Saved; };
    // The SaveSettings purpose means completion calls OnSaveSettingsRead instead of applying the
    // image to the session.
    ASSERT_TRUE(Form->Session.Transfer.ReadAllVol(false, TReadPurpose::SaveSettings));
  }
};

TEST_F(SettingsRead, ImageIsCompleteAfterTwentyOnePacketsOfThirtyTwoAndOneOfFour) {
  int Saved = 0;
  BeginReadForSaving(Saved);
  // 21 full packets give 21 * 32 = 672 bytes, which is not yet the whole image, so the read stays
  // open.
  for (uint8_t Index = 0; Index < 21; ++Index) Feed(Packet(Index, Index));
  EXPECT_EQ(Form->Session.Transfer.LongReadCollector.Count(), 672);
  EXPECT_TRUE(Form->Session.Transfer.Reading());
  EXPECT_EQ(Saved, 0);

  // The 22nd packet contributes only four bytes, making 676 in all; this completes the read and
  // fires the save handler once.
  Feed(Packet(21, 0x40));
  EXPECT_EQ(Saved, 1);
  EXPECT_FALSE(Form->Session.Transfer.Reading());
  // The purpose falls back to Settings after completion, so the next read applies its image unless
  // it is given another purpose.
  EXPECT_EQ(Form->Session.Transfer.Purpose(), TReadPurpose::Settings);
  EXPECT_EQ(Form->Session.Transfer.FAllNonVol[5 * 32 + 7], static_cast<uint8_t>(5 + 3 + 7));
  // The last packet has Fill 0x40, so image bytes 672 to 675 are 0x43 to 0x46.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Form->Session.Transfer.FAllNonVol[672 + i], 0x40 + 3 + i);
  EXPECT_EQ(Form->Session.Transfer.FAllNonVol[676], 0) << "the rest of the last packet is not taken";
}

TEST_F(SettingsRead, PacketWithoutDataAndOtherFramesDoNotCount) {
  int Saved = 0;
  BeginReadForSaving(Saved);
  std::array<uint8_t, 35> Empty = Packet(0, 1);
  // Index 0xFF is the packet the test name calls "without data"; it must add nothing to the
  // collector.
  Empty[2] = 0xFF;
  Feed(Empty);
  std::array<uint8_t, 35> StreamFrame = Packet(0, 1);
  // A frame of type 0x0F is neither collected nor decoded as a stream frame while the read is
  // open, as the FramesDecoded check shows.
  StreamFrame[0] = 0x0F;
  Feed(StreamFrame);
  std::array<uint8_t, 35> OtherCT = Packet(0, 1);
  OtherCT[0] = 0x3B;
  Feed(OtherCT);
  EXPECT_EQ(Form->Session.Transfer.LongReadCollector.Count(), 0);
  EXPECT_EQ(Form->Session.FramesDecoded(), 0u);
  Feed(Packet(0, 1));
  // A well-formed packet after the rejected ones still adds exactly 32 bytes, so the earlier
  // frames left no partial state behind.
  EXPECT_EQ(Form->Session.Transfer.LongReadCollector.Count(), 32);
}

// What a completed read does: the handler of its purpose runs once, and the purpose is used up.
struct TPurposeCase {
  TReadPurpose Purpose;
  // The number of times each completion handler is expected to run; exactly one of them is 1 in
  // each row.
  int Combined, Exported, Saved;
};

// Runs the same read once per row of the purpose table below.
class ReadPurpose : public SettingsRead, public testing::WithParamInterface<TPurposeCase> {};

TEST_P(ReadPurpose, FirstPurposeCompletesTheRead) {
  const TPurposeCase& c = GetParam();
  int Combined = 0, Exported = 0, Saved = 0;
  ASSERT_TRUE(OpenSession());
  Form->Session.Transfer.OnCombineHexRead = [&] { ++Combined; };
  Form->Session.Transfer.OnExportHexRead = [&] { ++Exported; };
  Form->Session.Transfer.OnSaveSettingsRead = [&] { ++Saved; };
  ASSERT_TRUE(Form->Session.Transfer.ReadAllVol(false, c.Purpose));
  EXPECT_EQ(Form->Session.Transfer.Purpose(), c.Purpose);
  // 22 packets (21 * 32 + 4 = 676 bytes) complete the image. The data is all generated with Fill
  // 0, because only the dispatch is checked.
  for (uint8_t Index = 0; Index < 22; ++Index) Feed(Packet(Index, 0));
  EXPECT_EQ(Combined, c.Combined);
  EXPECT_EQ(Exported, c.Exported);
  EXPECT_EQ(Saved, c.Saved);
  // Once a handler has run, the purpose is back to Settings, whatever it was at the start.
  EXPECT_EQ(Form->Session.Transfer.Purpose(), TReadPurpose::Settings);
  EXPECT_FALSE(Form->Session.Transfer.Reading());
}

// Each row expects exactly the matching handler to have run once and the other two never.
INSTANTIATE_TEST_SUITE_P(Table, ReadPurpose,
                         testing::Values(TPurposeCase{TReadPurpose::CombineHex, 1, 0, 0},
                                         TPurposeCase{TReadPurpose::ExportHex, 0, 1, 0},
                                         TPurposeCase{TReadPurpose::SaveSettings, 0, 0, 1}));

struct TVersionCase {
  uint8_t Major, Minor;
  // The values the major and minor spins should offer after a start-up read of Major.Minor.
  int ProposedMajor, ProposedMinor;
};

class VersionProposal : public SettingsRead, public testing::WithParamInterface<TVersionCase> {};

TEST_P(VersionProposal, StartUpReadProposesTheNextSettingsVersion) {
  const TVersionCase& c = GetParam();
  StartSession();
  // The major byte goes at the register address and the minor byte at the next one.
  WriteChip(Form->Session.Addresses.adr_CustomerSettingsVersion, {c.Major, c.Minor});
  Form->Session.Transfer.BeginStartup();  // the start sequence waits for this read
  // Startup true selects the start-up branch, the only one that proposes a next version.
  ReadImage(true);
  EXPECT_EQ(Form->Session.Transfer.CustomerVer1, c.Major);
  EXPECT_EQ(Form->Session.Transfer.CustomerVer2, c.Minor);
  EXPECT_EQ(Form->SettingsForm.Controls["CustSetMajorSpin"].Value, c.ProposedMajor);
  EXPECT_EQ(Form->SettingsForm.Controls["CustSetMinorSpin"].Value, c.ProposedMinor);
  // The labels show the version read, unchanged, while the spins show the proposal.
  EXPECT_EQ(Form->SettingsForm.Controls["CustSetMajorLabel"].Caption, std::to_string(c.Major));
  EXPECT_EQ(Form->SettingsForm.Controls["CustSetMinorLabel"].Caption, std::to_string(c.Minor));
  EXPECT_EQ(Messages().back(), "Device Startup completed!");
}

// {3,255} proposes 4.0 because the minor rolls over into the major; {255,255} wraps both to 0.0;
// {7,3} gives 7.4; {0,0} gives 0.1.
INSTANTIATE_TEST_SUITE_P(Table, VersionProposal,
                         testing::Values(TVersionCase{3, 255, 4, 0}, TVersionCase{255, 255, 0, 0},
                                         TVersionCase{7, 3, 7, 4}, TVersionCase{0, 0, 0, 1}));

TEST_F(SettingsRead, LaterReadShowsTheVersionWithoutProposingOne) {
  StartSession();
  // A value the user set beforehand; a non-start-up read must leave it at 9.
  Form->SettingsForm.Controls.SetValue("CustSetMajorSpin", 9);
  WriteChip(Form->Session.Addresses.adr_CustomerSettingsVersion, {3, 255});
  ReadImage(false);
  EXPECT_EQ(Form->SettingsForm.Controls["CustSetMajorSpin"].Value, 9);
  EXPECT_EQ(Form->SettingsForm.Controls["CustSetMajorLabel"].Caption, "3");
  EXPECT_EQ(Form->SettingsForm.Controls["ChangeLabel"].Caption, "All settings updated from device");
  // The "All settings updated" caption is put up with its hide timer running.
  EXPECT_TRUE(Form->SettingsForm.HideTimer.isActive());
}

TEST_F(SettingsRead, TouchStrengthScaleFollowsTargetAndTouchThresholds) {
  StartSession();
  WriteChip(static_cast<uint16_t>(Form->Session.Addresses.adr_LPATIC + 1), {0x01, 0xF4});       // trackpad target 500
  // Set threshold 30 and clear threshold 20; with the target of 500 these are the inputs to TSMax.
  WriteChip(static_cast<uint16_t>(Form->Session.Addresses.adr_SnapThreshold + 4), {30, 20});  // touch set, clear
  ReadImage(false);
  EXPECT_EQ(Form->SettingsForm.Controls["TargTrSpin"].Value, 500);
  EXPECT_EQ(Form->Session.LiveData.TSMax, 1800);
}

TEST_F(SettingsRead, ImageAppliesResolutionTouchPointsAndStreamDefinition) {
  StartSession();
  const uint16_t XY = Form->Session.Addresses.adr_XYConfig0;
  // Byte one of the XY block is the touch-point count; 4 here, as MaxMultiTouches confirms.
  WriteChip(static_cast<uint16_t>(XY + 1), {4});
  // Resolutions are stored high byte first: 0x0320 is 800 and 0x0258 is 600.
  WriteChip(static_cast<uint16_t>(XY + 5), {0x03, 0x20, 0x02, 0x58});  // 800 x 600
  // The wire is cleared so that the command-order checks below see only what the read and its
  // apply sent.
  ClearWire();
  ReadImage(false);
  EXPECT_EQ(Form->Session.MaxMultiTouches(), 4);
  EXPECT_EQ(Form->Session.LiveData.XResolution, 800);
  EXPECT_EQ(Form->Session.LiveData.YResolution, 600);
  // The stream definition's XY length is 11 plus 7 per touch point, so four points give 39.
  EXPECT_EQ(Form->SettingsForm.Stream.FStreamBytes[3], 11 + 7 * 4) << "XY block of four touch points";
  // The panel for a fifth point, beyond the four configured, is greyed; the panel for the fourth
  // keeps the normal colour.
  EXPECT_EQ(Form->Controls["XY5Panel"].Color, (TRGB{192, 192, 192}));
  EXPECT_EQ(Form->Controls["XY4Panel"].Color, (TRGB{240, 240, 240}));
  EXPECT_FALSE(Form->SettingsForm.FChanged) << "what was read is the baseline";
  const std::vector<int> Commands = WireCommands();
  ASSERT_GE(Commands.size(), 2u);
  // The last two commands must be the long-stream length followed by the long-stream start, so the
  // stream runs on the new definition.
  EXPECT_EQ(Commands[Commands.size() - 2], ctcmd::SetLongStreamingLength) << "the stream is restarted last";
  EXPECT_EQ(Commands.back(), ctcmd::StartLongStreaming);
}

TEST_F(SettingsRead, EventModeFollowsTheChipsEventModeOption) {
  StartSession();
  const uint16_t Config1 = static_cast<uint16_t>(Form->Session.Addresses.adr_ConfigSettings0 + 1);
  // Read-modify-write keeps the other option bits of the byte and sets only bit 0.
  WriteChip(Config1, {static_cast<uint8_t>(ReadChip(Config1) | 0x01)});
  ReadImage(false);
  EXPECT_TRUE(Form->SettingsForm.EventModeChecked());
  // The form, the session's access layer and the simulated link must all agree on the mode.
  EXPECT_TRUE(Form->Session.Access.EventMode());
  EXPECT_TRUE(Link().EventMode);

  // Clearing the bit and reading again turns event mode off in the session and on the link.
  WriteChip(Config1, {static_cast<uint8_t>(ReadChip(Config1) & ~0x01)});
  ReadImage(false);
  EXPECT_FALSE(Form->Session.Access.EventMode());
  EXPECT_FALSE(Link().EventMode);
}

TEST_F(SettingsRead, SoftwareResetRestoresSetupCompleteAndReportsTheReset) {
  // Manual setup is checked before Start, and the assertion below shows that the setup-complete
  // bit 0x40 stays clear through start-up.
  Form->Controls["ManualSetupCheck"].Checked = true;
  StartSession();
  const uint16_t Config0 = Form->Session.Addresses.adr_ConfigSettings0;
  ASSERT_FALSE(ReadChip(Config0) & 0x40);
  // The three flags are set together, as the session would leave them after an acknowledged reset.
  Form->Session.Transfer.FSWReset = Form->Session.Transfer.FSWResetSetup = Form->Session.Transfer.AckReset = true;
  ReadImage(false);
  // Applying the image after a reset writes bit 0x40 back to the chip.
  EXPECT_TRUE(ReadChip(Config0) & 0x40);
  EXPECT_TRUE(Form->SettingsForm.Controls["SetupCompleteCheck"].Checked);
  EXPECT_EQ(Form->SettingsForm.Controls["ChangeLabel"].Caption, "Software reset occurred");
  // All three reset flags are consumed by the apply, so a later read does not report the reset
  // again.
  EXPECT_FALSE(Form->Session.Transfer.FSWReset || Form->Session.Transfer.FSWResetSetup || Form->Session.Transfer.AckReset);
  EXPECT_FALSE(Form->SettingsForm.FChanged);
}

TEST_F(SettingsRead, FailedSetupCompleteWriteShutsTheSessionDown) {
  Form->SessionHost.StartButtonClick();
  // The start-up read is already running when StartButtonClick returns.
  ASSERT_TRUE(Form->Session.Transfer.Reading());
  // Refuses the next CommsWrite, which is the write of the setup-complete setting that follows the
  // read.
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x0B03, ctcmd::CommsWrite); });
  ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
  EXPECT_EQ(Messages().back(), "Error writing to Control settings!");
  // The timeout text is the entry just before the last one, and it starts with a space.
  EXPECT_EQ(Form->Session.MessageBox.Items(Form->Session.MessageBox.Count() - 2).Text, " Device not ready (Timeout)");
  EXPECT_FALSE(Form->Session.PowerOn());
  EXPECT_FALSE(Link().PowerOn);
}

// A slow controller may take the reply limit for each exchange around the read (the event-mode
// fall-back, the read again, the close write): the time limit counts only from when they are done.
TEST_F(SettingsRead, TimeLimitStartsAfterTheReadAndItsExchanges) {
  ASSERT_TRUE(OpenSession());
  // The first ReadLongBuffer is refused, which forces the fall-back exchanges before a second
  // attempt.
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x1E03, ctcmd::ReadLongBuffer); });
  std::vector<int> Commands;
  std::vector<int> SentWithLimitRunning;
  // Logs the command byte of every report, and separately those sent while the read's time limit
  // was already running.
  Form->Session.VireloHidTool1.OnSendCommands = [&](const TVrlByteArray& Report) {
    Commands.push_back(Report[2]);
    if (Form->Session.Transfer.LongReadTimer.isActive()) SentWithLimitRunning.push_back(Report[2]);
  };
  int Saved = 0;
  Form->Session.Transfer.OnSaveSettingsRead = [&] { ++Saved; };
  ASSERT_TRUE(Form->Session.Transfer.ReadAllVol(false, TReadPurpose::SaveSettings));
  // The hook is removed before pumping, so Commands holds only what ReadAllVol sent before
  // returning.
  Form->Session.VireloHidTool1.OnSendCommands = nullptr;

  // The refused read, the event-mode fall-back, the read again, then the close write.
  EXPECT_EQ(Commands, (std::vector<int>{ctcmd::ReadLongBuffer, ctcmd::SetupComms, ctcmd::EventMode, ctcmd::WaitForRdy,
                                        ctcmd::ReadLongBuffer, ctcmd::CommsWrite}));
  EXPECT_TRUE(SentWithLimitRunning.empty()) << testing::PrintToString(SentWithLimitRunning);
  // The limit is running only once ReadAllVol has returned, and the read is still open for the
  // data to arrive.
  EXPECT_TRUE(Form->Session.Transfer.LongReadTimer.isActive());
  EXPECT_TRUE(Form->Session.Transfer.Reading());
  ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
  EXPECT_EQ(Saved, 1) << "the data came in event mode";
}

}  // namespace
}  // namespace sessiontest
