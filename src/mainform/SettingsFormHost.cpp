// What the settings window's own buttons have the main window and the session do, and its
// "Export Hex" button.

#include <string>

#include "files/HexImage.h"
#include "mainform/MainUnit.h"

void TMainForm::InitSettingsFormActions() {
  SettingsForm.Session = &Session;
  TSettingsFormActions& A = SettingsForm.Actions;
  A.AppStatePath = [this] { return IniFilePath; };
  A.SetSettingsFile = [this](const std::string& Path) { SettingsFile = Path; };
  A.LoadSettingsFile = [this] { return SettingsFileLoader && SettingsFileLoader(); };
  A.ReadMM = [this] { return ReadMM(); };
  A.ReadIndMM = [this] { return ReadIndMM(); };
  A.WriteMM = [this] { return WriteMM(); };
  A.WriteIndMM = [this] { return WriteIndMM(); };
  A.ShowSendCommands = [this] { ShowSendCommands(); };
  A.ExportHex = [this] { ExportHexButtonClick(); };
  A.ATIErrorShown = [this] { return Controls[MainCtl::ATIErrorLabel].Enabled; };
  A.SaveGroupSettings = [this] { return SettingsFiles.SaveSettings(); };
  ApplySettingsForm = [this] { SettingsForm.ApplyButtonClick(); };
  ActiveSettingsPage = [this] { return SettingsForm.FActivePage; };
  ShowSettingsPage = [this](int Page) { SettingsForm.ShowPage(Page); };
}

void TMainForm::ExportHexButtonClick() {
  TControlStates& C = SettingsForm.Controls;
  THexExportChoice Choice;
  Choice.AddressText = C["AddressEdit"].Caption;
  if (!ParseDutAddress(Choice.AddressText)) {
    C.SetCaption("AddressEdit", "74");
    FPrompt.MessageDlg(kInvalidAddressText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  Choice.Type = C["ExportHexTypeRadio"].Value == static_cast<int>(THexType::Flash) ? THexType::Flash : THexType::Bootloader;
  Choice.Custom = C["CustomHexCheck"].Checked;
  if (Choice.Custom) {
    const std::optional<std::string> Template = ChooseHexTemplate ? ChooseHexTemplate() : std::nullopt;
    if (!Template) return;
    Choice.Template = *Template;
  }
  Choice.AppendVersion = C["AppendVerionCheck"].Checked;
  Choice.Major = C["CustSetMajorSpin"].Value;
  Choice.Minor = C["CustSetMinorSpin"].Value;
  Choice.Suggested = HexExport.SuggestedName(Choice);
  const std::optional<std::string> Output = ChooseHexOutput ? ChooseHexOutput(Choice.Suggested) : std::nullopt;
  if (!Output) return;
  Choice.OutputPath = *Output;
  SettingsForm.HideStatusLabels();
  if (!HexExport.ExportHex(Choice)) C.SetCaption("AddressEdit", Choice.AddressText);
}
