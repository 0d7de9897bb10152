#pragma once
// Questions and notices to the user as modal message boxes.

#include <QWidget>
#include <QPointer>

#include "common/Prompt.h"

class TMessageDlgPrompt : public IPrompt {
public:
  // Boxes are centred on Parent when given.
  explicit TMessageDlgPrompt(QWidget* Parent = nullptr) : FParent(Parent) {}
  void SetParent(QWidget* Parent) { FParent = Parent; }

  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;

private:
  QPointer<QWidget> FParent;
};
