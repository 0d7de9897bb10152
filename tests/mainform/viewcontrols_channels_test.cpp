// The view follows the channels in use, against the simulated chip: after the start-up read the
// main window's applied counts are the chip's Channels group, the camera aims at the middle of
// the channels in use, Apply of new counts moves it, the grid's selection shows in the view,
// and a click on a bar in the 3D display selects its channel.

#include <gtest/gtest.h>

#include "common/MainControls.h"
#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

class ViewChannels : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    Form->SessionHost.StartButtonClick();
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    ASSERT_EQ(Form->Session.State(), TSessionState::Running);
  }

  TSettingsModel& Model() { return Form->SettingsForm.Model; }
};

TEST_F(ViewChannels, TheStartUpReadSetsTheAppliedCountsAndTheCameraTarget) {
  const int Rxs = Model().FChValues[0], Txs = Model().FChValues[1];
  ASSERT_LT(Rxs * Txs, kGridChannels) << "the simulated module uses part of the matrix";
  EXPECT_EQ(Form->Extent.FMaxRxs, Rxs);
  EXPECT_EQ(Form->Extent.FMaxTxs, Txs);
  EXPECT_EQ(Form->Extent.MaxRxsView, Rxs);
  EXPECT_EQ(Form->Extent.MaxTxsView, Txs);
  EXPECT_EQ(Form->ViewControl.View.Camera.Target, ViewTarget(Txs, Rxs, Form->ViewControl.Flipped()));
}

TEST_F(ViewChannels, ApplyOfNewCountsMovesTheView) {
  Form->SettingsForm.Controls.SetValue("TxChannelsComboBox", 4);  // 5 Tx
  Form->SettingsForm.Controls.SetValue("RxChannelsComboBox", 2);  // 3 Rx
  Form->SettingsForm.GridEditor.RxChannelsComboBoxChange();
  ASSERT_TRUE(Form->SettingsForm.FChanged);
  Form->SettingsForm.ApplyButtonClick();
  EXPECT_FALSE(Form->SettingsForm.FChanged);
  EXPECT_EQ(Form->Extent.FMaxTxs, 5);
  EXPECT_EQ(Form->Extent.FMaxRxs, 3);
  EXPECT_EQ(Form->ViewControl.View.Camera.Target, ViewTarget(5, 3, Form->ViewControl.Flipped()));
  EXPECT_FALSE(Form->ViewControl.View.GridCubes[kLiveColumns * 5].Visible) << "Tx 5 is no longer in use";
}

TEST_F(ViewChannels, ABarClickedIn3DTogglesItsChannelAndTheViewShowsTheSelection) {
  Form->DisplayOptions.SelectPreset(TPreset::Min3D);
  Form->ViewControl.Redraw();
  constexpr int Width = 400, Height = 600;
  // A pixel over a bar in use.
  int Cube = -1;
  for (int Y = Height / 2; Y < Height && Cube < 0; Y += 10) {
    const int Hit = Form->ViewControl.View.CubeAt(Width / 2, Y, Width, Height);
    if (Hit >= 0 && Model().Grid.GridTotal[Hit / kLiveColumns][Hit % kLiveColumns]) {
      Cube = Hit;
      Form->ViewControl.View.MouseDown(Width / 2, Y);
    }
  }
  ASSERT_GE(Cube, 0);
  Form->ViewControl.ViewerClick(Width, Height);
  EXPECT_TRUE(Form->SettingsForm.GridEditor.GridSelect[Cube / kLiveColumns][Cube % kLiveColumns]);
  EXPECT_TRUE(Form->ViewControl.ViewOptions.Grid.GridSelect[Cube]);
  const bool Odd = (Cube / kLiveColumns) % 2 != (Cube % kLiveColumns) % 2;
  EXPECT_EQ(Form->ViewControl.View.GridCubes[Cube].Emission, ChannelColour({.Selected = true}, Odd));
  Form->ViewControl.ViewerClick(Width, Height);
  EXPECT_FALSE(Form->SettingsForm.GridEditor.GridSelect[Cube / kLiveColumns][Cube % kLiveColumns]);
}

}  // namespace
}  // namespace sessiontest
