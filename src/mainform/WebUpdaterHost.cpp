// The main window's side of the web updater: where its window, menu item, messages and options
// live, and the settings it is made with.

#include "mainform/MainUnit.h"

void TMainForm::TWebUpdaterHost::ShowDialog() { FForm.FHost.ShowForm(TFormId::WebUpdaterDialog, false); }

bool TMainForm::TWebUpdaterHost::DialogShowing() const { return FForm.FHost.FormShowing(TFormId::WebUpdaterDialog); }

void TMainForm::TWebUpdaterHost::SetUpdatesAvailableVisible(bool Visible) {
  FForm.Controls.SetVisible("UpdatesAvailable1", Visible);
}

void TMainForm::TWebUpdaterHost::AddMessage(const std::string& Text, bool IsError) {
  FForm.Session.MessageBox.VrlAddItem(Text, IsError ? TVrlItemType::aError : TVrlItemType::aInfo);
}

void TMainForm::TWebUpdaterHost::CloseMainWindow() { FForm.FHost.CloseMainWindow(); }

TUpdateOptions TMainForm::TWebUpdaterHost::Options() const { return FForm.UpdateOptions; }

// Kept with the window placement; written when the program ends.
void TMainForm::TWebUpdaterHost::SetOptions(const TUpdateOptions& Options) { FForm.UpdateOptions = Options; }
