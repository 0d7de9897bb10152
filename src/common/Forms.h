#pragma once
// The program's windows, in creation order (the first is the main window), with the class and
// instance names and captions every window carries.

#include <array>
#include <cstddef>

enum class TFormId {
  MainForm, CtSetupForm, SendCommands, SettingsForm, VersionDlg, ALPCompDlg, AddressDialog, WebUpdaterDialog,
  AboutDialog, LogForm
};

struct TFormInfo {
  TFormId Id;
  const char* ClassName;
  const char* Instance;
  const char* Caption;  // empty for the main window, whose caption is set at creation
};

inline constexpr int kFormCount = 10;
const std::array<TFormInfo, kFormCount>& Forms();
const TFormInfo& FormInfo(TFormId Id);
