// Sliders and spins of the settings model following each other: the maximum of the sliders of
// 16-bit values, the snap-threshold slider bounded by the trackpad ATI target, the global and
// nominal ATI C spins mirroring each other, and the set/clear threshold warning.

#include <gtest/gtest.h>

#include <string>

#include "chip/SettingsModel.h"

namespace {

using G = TSettingsGroup;

// One table row: the spin that is written, the slider that must follow it, the value written, and
// the slider's expected maximum.
struct TSliderCase {
  const char* Spin;
  const char* Track;
  int Value;
  int Max;  // the slider's maximum afterwards
};

class SliderMaximum : public testing::TestWithParam<TSliderCase> {};

// The value is stored in the spin first, and the slider is read only after ControlChanged, the
// call that makes the model react to the stored value.
TEST_P(SliderMaximum, FollowsTheSpinValue) {
  const TSliderCase& c = GetParam();
  TSettingsModel Model;
  Model.Controls.SetValue(c.Spin, c.Value);
  Model.ControlChanged(c.Spin);
  EXPECT_EQ(Model.Controls[c.Track].Max, c.Max);
  EXPECT_EQ(Model.Controls[c.Track].Value, c.Value);
}

// The TargTr rows bracket its default maximum of 3000: 2999 and 3000 keep it, and 3001 widens it
// to exactly 3001, so the maximum is the larger of the default and the value. MaxCount shows the
// same around 5000, and the Prox and ATICLP values stay under their maxima of 255 and 31.
INSTANTIATE_TEST_SUITE_P(Table, SliderMaximum,
                         testing::Values(TSliderCase{"TargTrSpin", "TargTrTrack", 2999, 3000},
                                         TSliderCase{"TargTrSpin", "TargTrTrack", 3000, 3000},
                                         TSliderCase{"TargTrSpin", "TargTrTrack", 3001, 3001},
                                         TSliderCase{"TargLPSpin", "TargLPTrack", 40000, 40000},
                                         TSliderCase{"SnapThrSpin", "SnapThrTrack", 65535, 65535},
                                         TSliderCase{"MaxCountSpin", "MaxCountTrack", 4500, 5000},
                                         TSliderCase{"MaxCountSpin", "MaxCountTrack", 5001, 5001},
                                         TSliderCase{"ProxSpin", "ProxTrack", 200, 255},
                                         TSliderCase{"ATICLPSpin", "ATICLPTrack", 12, 31}));

// Widening to 9000 and then setting 1200 brings the maximum back to the default 3000, so the
// maximum is derived anew from the current value instead of only ever growing.
TEST(SettingsSliders, WidenedSliderNarrowsAgainWhenTheValueComesBack) {
  TSettingsModel Model;
  Model.Controls.SetValue("TargTrSpin", 9000);
  Model.ControlChanged("TargTrSpin");
  ASSERT_EQ(Model.Controls["TargTrTrack"].Max, 9000);
  Model.Controls.SetValue("TargTrSpin", 1200);
  Model.ControlChanged("TargTrSpin");
  EXPECT_EQ(Model.Controls["TargTrTrack"].Max, 3000);
  EXPECT_EQ(Model.Controls["TargTrTrack"].Value, 1200);
}

// Here the slider is the control that moves: its value reaches the spin and entry 4 of the
// threshold values, marks the threshold setup as changed, and the Thresholds group is returned.
TEST(SettingsSliders, MovingASliderSetsItsSpinAndTheGroup) {
  TSettingsModel Model;
  Model.ResetDefault();
  Model.Controls.SetValue("TouchSetTrack", 40);
  EXPECT_EQ(Model.ControlChanged("TouchSetTrack"), G::Thresholds);
  EXPECT_EQ(Model.Controls["TouchSetSpin"].Value, 40);
  EXPECT_EQ(Model.FThrValues[4], 40);
  EXPECT_TRUE(Model.FThrSetupChanged);
}

// Values arrive as bytes, high byte first: 0x01,0x2C is 300 and 0x02,0x58 is 600. The loaded
// trackpad target becomes the snap slider's maximum, while the target slider keeps 3000 because
// 600 is below it.
TEST(SettingsSliders, ShowingTheATISettingsBoundsTheSnapSliderByTheTarget) {
  TSettingsModel Model;
  std::vector<int> Thr(8, 0);
  Thr[0] = 0x01;  // snap threshold 300
  Thr[1] = 0x2C;
  Model.SetThrValues(Thr);
  std::vector<int> ATI(13, 0);
  ATI[1] = 0x02;  // trackpad target 600
  ATI[2] = 0x58;
  Model.SetATIValues(ATI);
  EXPECT_EQ(Model.FTrackpadTarget, 600);
  EXPECT_EQ(Model.Controls["SnapThrTrack"].Max, 600);
  EXPECT_EQ(Model.Controls["SnapThrTrack"].Value, 300);
  EXPECT_EQ(Model.Controls["TargTrTrack"].Max, 3000);
  EXPECT_EQ(Model.Controls["TargTrTrack"].Value, 600);
}

// Each of the global spin, the global slider and the nominal spin passes its value to the other
// two and into entry 150 of the ATI C values, the entry after 0 to 149.
TEST(SettingsSliders, GlobalAndNominalATICMirrorEachOther) {
  TSettingsModel Model;
  Model.ResetDefault();
  Model.Controls.SetValue("ATICGloSpin", 12);
  EXPECT_EQ(Model.ControlChanged("ATICGloSpin"), G::ATIC);
  EXPECT_EQ(Model.Controls["ATICNomSpin"].Value, 12);
  EXPECT_EQ(Model.Controls["ATICGloTrack"].Value, 12);
  EXPECT_EQ(Model.FAtiCValues[150], 12);
  EXPECT_TRUE(Model.FAtiCSetupChanged);

  Model.Controls.SetValue("ATICGloTrack", 20);
  Model.ControlChanged("ATICGloTrack");
  EXPECT_EQ(Model.Controls["ATICGloSpin"].Value, 20);
  EXPECT_EQ(Model.Controls["ATICNomSpin"].Value, 20);

  // Returning to 0 clears FAtiCSetupChanged, so the flag compares against the baseline set by
  // ResetDefault and is not latched once it is raised.
  Model.Controls.SetValue("ATICNomSpin", 0);
  Model.ControlChanged("ATICNomSpin");
  EXPECT_EQ(Model.Controls["ATICGloSpin"].Value, 0);
  EXPECT_EQ(Model.Controls["ATICGloTrack"].Value, 0);
  EXPECT_FALSE(Model.FAtiCSetupChanged) << "back at the baseline's 0";

  // Loading 151 values puts entry 150 into both global controls, and the slider's maximum stays at
  // 31.
  std::vector<int> AtiC(151, 0);
  AtiC[150] = 25;
  Model.SetAtiCValues(AtiC);
  EXPECT_EQ(Model.Controls["ATICGloSpin"].Value, 25);
  EXPECT_EQ(Model.Controls["ATICGloTrack"].Value, 25);
  EXPECT_EQ(Model.Controls["ATICGloTrack"].Max, 31);
}

TEST(SettingsSliders, SetClearWarningShowsWhileSetIsBelowClear) {
  TSettingsModel Model;
  EXPECT_EQ(Model.Controls["SetClearErrorLabel"].Caption,
            "The set threshold must be bigger or equal to the clear threshold.");
  EXPECT_EQ(Model.Controls["SetClearAdviceLabel"].Caption,
            "It is recommended that the set threshold is larger than the clear threshold so that noise cannot set "
            "and clear the touch output when close to the threshold point.");
  // Each case writes set and then clear, notifying after each, and checks only the final warning.
  // It shows while set is below clear (10/11, 1/255) and hides at 11/11 and 12/11. The warning
  // never stops the set value from being stored.
  struct {
    int Set, Clear;
    bool Shown;
  } Cases[] = {{10, 11, true}, {11, 11, false}, {12, 11, false}, {1, 255, true}};
  for (const auto& c : Cases) {
    Model.Controls.SetValue("TouchSetSpin", c.Set);
    Model.ControlChanged("TouchSetSpin");
    Model.Controls.SetValue("TouchClearSpin", c.Clear);
    Model.ControlChanged("TouchClearSpin");
    EXPECT_EQ(Model.Controls["SetClearErrorPanel"].Visible, c.Shown) << c.Set << " / " << c.Clear;
    EXPECT_EQ(Model.FThrValues[4], c.Set) << "written all the same";
  }
}

// ControlChanged returns an optional group, and a name that matches no control gives an empty one.
TEST(SettingsSliders, UnknownControlBelongsToNoGroup) {
  TSettingsModel Model;
  EXPECT_FALSE(Model.ControlChanged("NoSuchControl").has_value());
}

}  // namespace
