// The main window's ALP panel after a real start against the simulated CT: the per-Rx ALP count
// boxes follow the ALP Rx select that the start's read of the chip's settings brought.

#include <gtest/gtest.h>

#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

class ALPPanelSession : public SessionFixture {};

TEST_F(ALPPanelSession, CountBoxesFollowTheChipsALPRxSelect) {
  Form->SessionHost.StartButtonClick();
  ASSERT_EQ(Form->Session.StartResult, TSession::TStartResult::Running);
  ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
  const uint16_t RxSelect = Form->SettingsForm.Model.PMRxSelect;
  ASSERT_NE(RxSelect & 0x3FF, 0x3FF) << "the chip selects some Rx only, so the boxes differ";
  for (int Rx = 0; Rx < kALPChannels; ++Rx) {
    const bool Selected = (RxSelect >> Rx) & 1;
    EXPECT_EQ(Form->Controls[Form->Arrays.ALPCSEdits[Rx]].Enabled, Selected) << "Rx" << Rx;
    EXPECT_EQ(Form->Controls[Form->Arrays.ALPCSLabels[Rx]].Enabled, Selected) << "Rx" << Rx;
  }
}

}  // namespace
}  // namespace sessiontest
