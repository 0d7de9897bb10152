/*
 * Builds the non-modal ALP compensation window: one digit-only box per Rx line, each under its
 * label, with Read, Write and Close beneath. Typing and button clicks go to TALPCompDlg. The boxes
 * show the values held in the control states, refreshed on every show and whenever a matching
 * control changes.
 */
#include "settings/ui/ALPCompDlg.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "common/Forms.h"
#include "session/SettingsTransfer.h"
#include "settings/ALPCompDlg.h"

TALPCompWindow::TALPCompWindow(TALPCompDlg& Dialog, TControlStates& Values, QWidget* Parent)
    : QDialog(Parent), FDialog(Dialog), FValues(Values), FRead(new QPushButton("Read", this)),
      FWrite(new QPushButton("Write", this)) {
  const TFormInfo& Info = FormInfo(TFormId::ALPCompDlg);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);
  setModal(false);

  auto* Layout = new QGridLayout(this);
  constexpr int kPerRow = kALPChannels / 2;
  for (int Rx = 0; Rx < kALPChannels; ++Rx) {
    // Each line takes a label row and, under it, a box row; with kPerRow 5, Rx 7 gets label row 2,
    // box row 3, column 2, so the boxes fill rows 0 to 3 and the buttons take row 4.
    const int Row = Rx / kPerRow * 2, Column = Rx % kPerRow;
    auto* Label = new QLabel(QString("Rx %1").arg(Rx), this);
    Label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    auto* Spin = new QLineEdit(this);
    Spin->setObjectName(QString::fromStdString(TSettingsTransfer::ALPCompSpinName(Rx)));
    Spin->setValidator(new QIntValidator(0, kALPCompMax, Spin));
    Spin->setMaxLength(3);
    Spin->setMaximumWidth(60);
    Label->setBuddy(Spin);
    Layout->addWidget(Label, Row, Column);
    Layout->addWidget(Spin, Row + 1, Column);
    FSpins[static_cast<size_t>(Rx)] = Spin;
    // textEdited fires only for the user's typing, not for setText, so values shown from the model
    // are not sent back as edits.
    connect(Spin, &QLineEdit::textEdited, this,
            [this, Rx](const QString& Text) { FDialog.SpinEditChange(Rx, Text.toStdString()); });
  }
  FRead->setObjectName("Button2");
  FWrite->setObjectName("Button1");
  auto* Close = new QPushButton("Close", this);
  Close->setObjectName("OKBtn");
  Close->setDefault(true);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FRead);
  Buttons->addWidget(FWrite);
  Buttons->addStretch();
  Buttons->addWidget(Close);
  Layout->addLayout(Buttons, 4, 0, 1, kPerRow);
  Layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(FRead, &QPushButton::clicked, this, [this] { FDialog.Button2Click(); });
  connect(FWrite, &QPushButton::clicked, this, [this] { FDialog.Button1Click(); });
  connect(Close, &QPushButton::clicked, this, [this] {
    hide();
    FDialog.OKBtnClick();
  });
  // Values read from the chip show at once, also while the window is open.
  FValuesSubscription = FValues.Subscribe([this](const std::string& Name) {
    for (int Rx = 0; Rx < kALPChannels; ++Rx)
      if (Name == TSettingsTransfer::ALPCompSpinName(Rx)) ShowValue(Rx);
  });
}

// Centred on the screen, with the values the transfer holds.
void TALPCompWindow::showEvent(QShowEvent* Event) {
  ShowValues();
  // A window not yet on a screen is centred on the primary one.
  if (const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(Event);
}

void TALPCompWindow::ShowValues() {
  for (int Rx = 0; Rx < kALPChannels; ++Rx) ShowValue(Rx);
}

void TALPCompWindow::ShowValue(int Rx) {
  if (FDialog.Empty(Rx)) return;  // what the user cleared stays cleared
  const TControlState* Spin = FValues.Find(TSettingsTransfer::ALPCompSpinName(Rx));
  QLineEdit* Box = FSpins[static_cast<size_t>(Rx)];
  // A spin missing from the control states shows kALPCompMax.
  const QString Text = QString::number(Spin ? Spin->Value : kALPCompMax);
  // Skipping equal text leaves the cursor alone, and the blocker keeps setText from signalling.
  if (Box->text() == Text) return;
  const QSignalBlocker Blocker(Box);
  Box->setText(Text);
}
