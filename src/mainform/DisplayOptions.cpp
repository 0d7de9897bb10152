/*
 * Keeps the main window's display option controls in step with the view and the stream options.
 * The constructor sets captions, hints and starting checks, then registers reactions. Each change
 * of a radio group or check box then updates the view, recomputes the data the stream must carry,
 * and marks the preset caption as custom. Presets and the right-hand panel buttons work by setting
 * those same controls.
 */
#include "mainform/DisplayOptions.h"

#include <string>

#include "common/MainControls.h"

namespace {

// The four draw-mode button names, indexed by TDrawMode value. They live for the whole program, so
// reactions can hold references to them.
const std::string kDrawModeNames[] = {std::string(kDrawModeButtons[0]), std::string(kDrawModeButtons[1]),
                                      std::string(kDrawModeButtons[2]), std::string(kDrawModeButtons[3])};

// Controls that work only while the session streams and stay as the gesture demo sets them.
constexpr const char* kDemoLockedControls[] = {MainCtl::Ind2DCheck, MainCtl::TouchStrengthCheck,
                                               MainCtl::ResetViewButton, MainCtl::CustomSetupButton};

}  // namespace

// Reactions are registered only after all starting states are set, so the setup writes run none of
// them.
TDisplayOptions::TDisplayOptions(TControlStates& Controls, TViewControl& ViewControl, TStreamOptionsControl& StreamOptions)
    : FControls(Controls), FViewControl(ViewControl), FStreamOptions(StreamOptions) {
  InitPanelControls();
  InitDrawingControls();
  RegisterReactions();
}

// ---- Creation ----------------------------------------------------------------------------------

// The speed buttons with "Control" down, the presets, and the ALP panel. The preset and drawing
// controls work only while the session streams.
void TDisplayOptions::InitPanelControls() {
  // Only the Control side's button starts checked, and among the right-hand panels only the client
  // control panel starts visible.
  for (const TSidePanelInfo& Side : SidePanels()) {
    TControlState& Button = FControls[std::string(Side.SpeedButton)];
    Button.Caption = Side.Caption;
    Button.Checked = Side.Panel == TSidePanel::Control;
  }
  for (std::string_view Panel : kRightPanels) FControls[std::string(Panel)].Visible = Panel == MainCtl::ClientControlPanel;
  for (const TPresetSettings& Preset : Presets()) {
    TControlState& Button = FControls[std::string(Preset.Button)];
    Button.Enabled = false;
    Button.Caption = Preset.Caption;
    Button.Hint = Preset.Hint;
    Button.ShowHint = !Preset.Hint.empty();
    // Each preset starts with its image for Indicators off; IndicatorsChanged later swaps the
    // images of the 2D presets.
    Button.Value = PresetButtonImage(Preset.Preset, false);
  }
  const std::pair<std::string, const char*> Captions[] = {
      {MainCtl::Ind2DCheck, "Indicators"},
      {MainCtl::TouchStrengthCheck, "Use 'Touch Strength' to determine line draw thickness"},
      {MainCtl::ResetViewButton, "Reset View"},
      {MainCtl::CustomSetupButton, "Custom Setup"}};
  for (const auto& [Name, Caption] : Captions) {
    FControls[Name].Caption = Caption;
    // All four are in kDemoLockedControls, so they stay disabled until EnableDemoLockedControls
    // turns them on together with the presets.
    FControls[Name].Enabled = false;
  }
  FControls[MainCtl::EnALPButton].Enabled = false;
  FControls[MainCtl::PresetPanel].Caption = kStartPresetCaption;
}

// The custom options at start: 2D, no texts, drawing disabled, no grid options.
void TDisplayOptions::InitDrawingControls() {
  // Both radio groups keep the chosen item's index in Value.
  FControls[MainCtl::TextDispRadio].Value = static_cast<int>(TTextDisplay::None);
  FControls[MainCtl::Dis2D3DRadio].Value = kDisplay2DItem;
  const char* DrawCaptions[] = {"Drawing Disabled", "Line Draw", "Indicators", "Relative"};
  for (size_t Mode = 0; Mode < std::size(kDrawModeNames); ++Mode) {
    FControls[kDrawModeNames[Mode]].Caption = DrawCaptions[Mode];
    // Only the button whose index is TDrawMode::Disabled starts checked, so exactly one mode is
    // chosen.
    FControls[kDrawModeNames[Mode]].Checked = static_cast<TDrawMode>(Mode) == TDrawMode::Disabled;
  }
  const std::pair<std::string, const char*> Captions[] = {
      {MainCtl::DiamondCheck, "Show Diamond Grid"}, {MainCtl::ActiveAreaCheck, "Show Active Drawing Area"},
      {MainCtl::HideChCheck, "Hide Channels"},      {MainCtl::FullCanvCheck, "Use Full Canvas"},
      {MainCtl::Button9, "Reset View"},            {MainCtl::Button6, "<-- Back to Presets"},
      {MainCtl::FlipLeftButton, "<--"},            {MainCtl::FlipRightButton, "-->"}};
  for (const auto& [Name, Caption] : Captions) FControls[Name].Caption = Caption;
  FControls[MainCtl::EraseButton].Hint = "Clear Drawing Canvas";
  FControls[MainCtl::EraseButton].ShowHint = true;
}

void TDisplayOptions::RegisterReactions() {
  FControls.React(MainCtl::TextDispRadio, [this] { TextDisplayChanged(); });
  FControls.React(MainCtl::Dis2D3DRadio, [this] { DisplayChanged(); });
  FControls.React(MainCtl::HideChCheck, [this] { HideChannelsChanged(); });
  FControls.React(MainCtl::Ind2DCheck, [this] { IndicatorsChanged(); });
  FControls.React(MainCtl::ActiveAreaCheck, [this] {
    FViewControl.Redraw();
    FinishCustomChange();
  });
  // The overlay takes the grid and canvas options on its next render.
  FControls.React(MainCtl::DiamondCheck, [this] { FinishCustomChange(); });
  FControls.React(MainCtl::FullCanvCheck, [this] { FinishCustomChange(); });
  // Line thickness only changes how the canvas is drawn: the view redraws, and the preset caption
  // is left as it is.
  FControls.React(MainCtl::TouchStrengthCheck, [this] { FViewControl.Redraw(); });
  // The mode that became checked runs; the one unchecked with it does not.
  for (const std::string& Name : kDrawModeNames)
    FControls.React(Name, [this, &Name] {
      // Name refers to the array element itself, not to a copy that would die with the loop.
      if (Ticked(FControls, Name)) DrawModeChanged();
    });
}

// ---- The right-hand panels ---------------------------------------------------------------------

void TDisplayOptions::ControlSpeedButtonClick(TSidePanel Pressed) {
  // SidePanels() is indexed by the TSidePanel value.
  const TSidePanelInfo& Shown = SidePanels()[static_cast<size_t>(Pressed)];
  for (const TSidePanelInfo& Side : SidePanels()) FControls.SetChecked(std::string(Side.SpeedButton), Side.Panel == Pressed);
  // Exactly one right-hand panel stays visible: the one that the pressed side shows.
  for (std::string_view Panel : kRightPanels) FControls.SetVisible(std::string(Panel), Panel == Shown.Shown);
  FStreamOptions.ALPPanelShown(Pressed == TSidePanel::ALP);
}

void TDisplayOptions::CustomSetupButtonClick() {
  // Custom Setup and Back swap only these two panels; the other right-hand panels keep their
  // visibility.
  FControls.SetVisible(MainCtl::ClientControlPanel, false);
  FControls.SetVisible(MainCtl::ControlPanel, true);
}

void TDisplayOptions::Button6Click() {
  FControls.SetVisible(MainCtl::ControlPanel, false);
  FControls.SetVisible(MainCtl::ClientControlPanel, true);
}

// Clears the canvas, then runs both display reactions directly to reapply the current 2D/3D and
// text choices to the view and the stream options.
void TDisplayOptions::ResetViewButtonClick() {
  FViewControl.ClearDrawing();
  DisplayChanged();
  TextDisplayChanged();
}

void TDisplayOptions::EnableDemoLockedControls(bool Enabled) {
  // The presets and the four controls in kDemoLockedControls are always enabled or disabled
  // together.
  for (const TPresetSettings& Preset : Presets()) FControls.SetEnabled(std::string(Preset.Button), Enabled);
  for (const char* Name : kDemoLockedControls) FControls.SetEnabled(Name, Enabled);
}

// ---- Presets -----------------------------------------------------------------------------------

void TDisplayOptions::SelectPreset(TPreset Preset) {
  // FIn2DDrawOnly is set first, so reactions run by the setters below see the preset's value when
  // they recompute the stream choice.
  const TPresetSettings& Settings = PresetSettings(Preset);
  FIn2DDrawOnly = Settings.In2DDrawOnly;
  SelectDisplay(Settings.Display3D);
  SelectTextDisplay(Settings.Text);
  // The preset's draw mode also depends on the current state of the Indicators box.
  SelectDrawMode(PresetDrawMode(Settings.Drawing, Ticked(FControls, MainCtl::Ind2DCheck)));
  FControls.SetChecked(MainCtl::DiamondCheck, Settings.DiamondGrid);
  FControls.SetChecked(MainCtl::ActiveAreaCheck, Settings.ActiveArea);
  FControls.SetChecked(MainCtl::HideChCheck, Settings.HideChannels);
  FControls.SetChecked(MainCtl::FullCanvCheck, Settings.FullCanvas);
  // The caption is written last: the reactions of the settings above each set the custom caption,
  // and this write replaces it.
  FControls.SetCaption(MainCtl::PresetPanel, std::string(Settings.PresetCaption));
}

void TDisplayOptions::SelectDisplay(bool Want3D) {
  FControls.SetValue(MainCtl::Dis2D3DRadio, Want3D ? kDisplay3DItem : kDisplay2DItem);
}

void TDisplayOptions::SelectTextDisplay(TTextDisplay Text) {
  FControls.SetValue(MainCtl::TextDispRadio, static_cast<int>(Text));
}

// The others are unchecked first, so that the reaction of the checked one sees the group as it ends.
void TDisplayOptions::SelectDrawMode(TDrawMode Mode) {
  // For example, with Chosen 1, buttons 0, 2 and 3 are unchecked and then button 1 is checked.
  const size_t Chosen = static_cast<size_t>(Mode);
  for (size_t Each = 0; Each < std::size(kDrawModeNames); ++Each)
    if (Each != Chosen) FControls.SetChecked(kDrawModeNames[Each], false);
  FControls.SetChecked(kDrawModeNames[Chosen], true);
}

// ---- Custom options ----------------------------------------------------------------------------

void TDisplayOptions::TextDisplayChanged() {
  // The stream choice is recomputed because DisplayStreamChoice takes the text display.
  FViewControl.ShowChannelTexts(ChosenTextDisplay(FControls));
  FollowDisplay();
  FViewControl.Redraw();
  FinishCustomChange();
}

void TDisplayOptions::DisplayChanged() {
  const bool Display3D = Display3DChosen(FControls);
  // 3D has no drawing: choosing it forces the Disabled draw mode before the view switches.
  if (Display3D) SelectDrawMode(TDrawMode::Disabled);
  FViewControl.Show3D(Display3D);
  FollowDisplay();
  FinishCustomChange();
}

// Ticked, the channel states are no longer streamed.
void TDisplayOptions::HideChannelsChanged() {
  const bool Hide = Ticked(FControls, MainCtl::HideChCheck);
  FViewControl.HideChannels(Hide);
  // The flag follows the box here, so the next FollowDisplay passes it to DisplayStreamChoice.
  FIn2DDrawOnly = Hide;
  FollowDisplay();
  FinishCustomChange();
}

void TDisplayOptions::DrawModeChanged() {
  // Switching to any drawing mode starts from an empty canvas; switching to Disabled keeps what is
  // drawn.
  if (ChosenDrawMode(FControls) != TDrawMode::Disabled) FViewControl.ClearDrawing();
  FViewControl.Redraw();
  FinishCustomChange();
}

// The drawing follows the box unless it is disabled; the 2D preset buttons show the images of
// the mode.
void TDisplayOptions::IndicatorsChanged() {
  const bool Indicators = Ticked(FControls, MainCtl::Ind2DCheck);
  // Only a drawing mode that is already active is swapped: ticked gives Indicators and unticked
  // gives LineDraw, while Disabled stays.
  if (ChosenDrawMode(FControls) != TDrawMode::Disabled) SelectDrawMode(Indicators ? TDrawMode::Indicators : TDrawMode::LineDraw);
  // Only these three presets have images that depend on the Indicators box.
  for (TPreset Preset : {TPreset::Basic2D, TPreset::Advanced2D, TPreset::XYDrawing2D})
    FControls.SetValue(std::string(PresetSettings(Preset).Button), PresetButtonImage(Preset, Indicators));
  FinishCustomChange();
}

void TDisplayOptions::FinishCustomChange() {
  // Every custom change ends here. The view syncs its options, then the view's change handler runs
  // if one is set. Last, the preset caption becomes the custom one for 2D or 3D.
  FViewControl.SyncViewOptions();
  if (FViewControl.View.OnChanged) FViewControl.View.OnChanged();
  FControls.SetCaption(MainCtl::PresetPanel, std::string(CustomPresetCaption(Display3DChosen(FControls))));
}

void TDisplayOptions::FollowDisplay() {
  // The stream carries what the text display, the 2D/3D choice and FIn2DDrawOnly need together.
  FStreamOptions.FollowDisplay(
      DisplayStreamChoice(ChosenTextDisplay(FControls), Display3DChosen(FControls), FIn2DDrawOnly));
}
