// What the settings window's own buttons have the main window and the session do, and its
// "Export Hex" button.

#include <string>

#include "common/MainControls.h"
#include "files/HexImage.h"
#include "mainform/MainUnit.h"

// The settings window's logic and its channel grid, linked to the session and the main window.
void TMainForm::WireSettingsWindow() {
  // The session, both prompts and the view-extent callback set here are the four links that
  // UnsetDependencies checks by name, besides the action and grid lists.
  SettingsForm.Session = &Session;
  SettingsForm.Apply = SessionApplyActions(Session);
  SettingsForm.Prompt = &FPrompt;
  SettingsForm.Model.Prompt = &FPrompt;
  SettingsForm.ViewExtentChanged = [this] { ViewControl.ViewExtentChanged(); };
  TSettingsFormActions& A = SettingsForm.Actions;
  A.AppStatePath = [this] { return Environment.IniFilePath(); };
  A.SetSettingsFile = [this](const std::string& Path) { SettingsFile = Path; };
  // The lambda reads SessionHost.SettingsFileLoader only when it is called, so a loader put in
  // place after this wiring, such as the headless session's own, is the one that runs.
  A.LoadSettingsFile = [this] { return SessionHost.SettingsFileLoader(); };
  A.ReadMM = [this] { return Engineering.ReadMM(); };
  A.ReadIndMM = [this] { return Engineering.ReadIndMM(); };
  A.WriteMM = [this] { return Engineering.WriteMM(); };
  A.WriteIndMM = [this] { return Engineering.WriteIndMM(); };
  A.ShowSendCommands = [this] { Engineering.ShowSendCommands(); };
  A.ExportHex = [this] { ExportHexButtonClick(); };
  // The ATI error counts as shown when its label is enabled; the label's visibility is not read.
  A.ATIErrorShown = [this] { return Controls[MainCtl::ATIErrorLabel].Enabled; };
  A.SaveGroupSettings = [this] { return SettingsFiles.SaveSettings(); };

  TChannelGridEditor& Grid = SettingsForm.GridEditor;
  Grid.MainRedraw = [this] { ViewControl.Redraw(); };
  Grid.LoadingSettings = [this] { return Session.Transfer.Loading(); };
  Grid.ShowALPCompDialog = [this] { FHost.ShowForm(TFormId::ALPCompDlg, false); };
  Grid.ShowSelectedChannelsToggled = [this] { ViewControl.ToggleShowSelectedChannels(); };
  Grid.ReadAllComp = [this] { return Session.Transfer.ReadAllComp(); };
  Grid.ReadAllAtiC = [this] { return Session.Transfer.ReadAllAtiC(); };
  Grid.ReadAllTThr = [this] { return Session.Transfer.ReadAllTThr(); };
  Grid.ReadAllALPComp = [this] { return Session.Transfer.ReadAllALPComp(); };
}

// Gathers the names of every link still unset: the settings actions and the grid editor list their
// own, the system-control command adds itself if unset, and the four links below follow. An empty
// result means the wiring is complete.
std::vector<std::string> TMainForm::UnsetDependencies() const {
  std::vector<std::string> Unset;
  SettingsForm.Actions.ListUnset(Unset);
  SettingsForm.GridEditor.ListUnset(Unset);
  FrameProcessing.SysControlCommand.ListIfUnset(Unset);
  // Each pair holds whether the link is set and the name to report; ViewExtentChanged is a
  // callable, so it counts as set when it holds a target.
  const std::pair<bool, const char*> Pointers[] = {{SettingsForm.Session != nullptr, "Settings window Session"},
                                                   {SettingsForm.Prompt != nullptr, "Settings window Prompt"},
                                                   {SettingsForm.Model.Prompt != nullptr, "Settings model Prompt"},
                                                   {static_cast<bool>(SettingsForm.ViewExtentChanged), "Settings window ViewExtentChanged"}};
  for (const auto& [Set, Name] : Pointers)
    if (!Set) Unset.emplace_back(Name);
  return Unset;
}

void TMainForm::ExportHexButtonClick() {
  TControlStates& C = SettingsForm.Controls;
  THexExportChoice Choice;
  Choice.AddressText = C.Text("AddressEdit");
  // An address that does not parse puts "74" back into the field, shows the error and ends the
  // export before any dialog opens.
  if (!ParseDutAddress(Choice.AddressText)) {
    C.SetText("AddressEdit", "74");
    FPrompt.MessageDlg(kInvalidAddressText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  // Any radio value other than Flash's number selects Bootloader.
  Choice.Type = C.Number("ExportHexTypeRadio") == static_cast<int>(THexType::Flash) ? THexType::Flash : THexType::Bootloader;
  Choice.Custom = C.IsChecked("CustomHexCheck");
  const TFileDialog HexFiles{.Filter = "Hex Files (*.hex)", .Suffix = "hex"};
  // A custom export needs a template file; cancelling the open dialog ends the export without
  // changing anything.
  if (Choice.Custom) {
    const std::optional<std::string> Template = FHost.ChooseOpenFile(HexFiles);
    if (!Template) return;
    Choice.Template = *Template;
  }
  Choice.AppendVersion = C.IsChecked("AppendVerionCheck");
  Choice.Major = C.Number("CustSetMajorSpin");
  Choice.Minor = C.Number("CustSetMinorSpin");
  // The suggested name is built from the choice so far, version numbers included, and becomes the
  // save dialog's default name.
  Choice.Suggested = HexExport.SuggestedName(Choice);
  TFileDialog Output = HexFiles;
  Output.Suggested = Choice.Suggested;
  const std::optional<std::string> OutputPath = FHost.ChooseSaveFile(Output);
  if (!OutputPath) return;
  Choice.OutputPath = *OutputPath;
  SettingsForm.HideStatusLabels();
  // A failed export writes the address text read at the start back into the field.
  if (!HexExport.ExportHex(Choice)) C.SetText("AddressEdit", Choice.AddressText);
}
