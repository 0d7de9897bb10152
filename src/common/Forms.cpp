/*
 * Holds the one table of window descriptions, built on the first call, which Forms and FormInfo
 * hand out by reference.
 */
#include "common/Forms.h"

const std::array<TFormInfo, kFormCount>& Forms() {
  static const std::array<TFormInfo, kFormCount> Table{{
      {TFormId::MainForm, "TMainForm", "MainForm", ""},
      {TFormId::CtSetupForm, "TCtSetupForm", "CtSetupForm", "Configuration Tool Setup"},
      {TFormId::SendCommands, "TSendCommands", "SendCommands", "Send Commands"},
      {TFormId::SettingsForm, "TSettingsForm", "SettingsForm", "Settings"},
      {TFormId::VersionDlg, "TVersionDlg", "VersionDlg", "Virelo Version"},
      {TFormId::ALPCompDlg, "TALPCompDlg", "ALPCompDlg", "ALP Compensation"},
      {TFormId::AddressDialog, "TAddressDialog", "AddressDialog", "Set Device Address"},
      {TFormId::WebUpdaterDialog, "TWebUpdaterDialog", "WebUpdaterDialog", "Virelo Web Updates"},
      {TFormId::AboutDialog, "TAboutDialog", "AboutDialog", "About"},
      {TFormId::LogForm, "TLogForm", "LogForm", "Data Logging"},
  }};
  return Table;
}

// Indexes by the enum's value, so the rows must stay in TFormId order: MainForm at 0, LogForm at
// 9.
const TFormInfo& FormInfo(TFormId Id) { return Forms()[static_cast<size_t>(Id)]; }
