#include "settings/ui/ALPCompDlg.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include "common/Forms.h"
#include "session/SettingsTransfer.h"
#include "settings/ALPCompDlg.h"

TALPCompWindow::TALPCompWindow(TALPCompDlg& Dialog, const TControlStates& Values, QWidget* Parent)
    : QDialog(Parent), FDialog(Dialog), FValues(Values), FRead(new QPushButton("Read", this)),
      FWrite(new QPushButton("Write", this)) {
  const TFormInfo& Info = FormInfo(TFormId::ALPCompDlg);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);
  setModal(false);

  auto* Layout = new QGridLayout(this);
  constexpr int kPerRow = kALPChannels / 2;
  for (int Rx = 0; Rx < kALPChannels; ++Rx) {
    const int Row = Rx / kPerRow * 2, Column = Rx % kPerRow;
    auto* Label = new QLabel(QString("Rx %1").arg(Rx), this);
    Label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    auto* Spin = new QSpinBox(this);
    Spin->setObjectName(QString::fromStdString(TSettingsTransfer::ALPCompSpinName(Rx)));
    Spin->setRange(0, kALPCompMax);
    Layout->addWidget(Label, Row, Column);
    Layout->addWidget(Spin, Row + 1, Column);
    FSpins[static_cast<size_t>(Rx)] = Spin;
    connect(Spin, &QSpinBox::textChanged, this,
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

  connect(FRead, &QPushButton::clicked, this, [this] {
    FDialog.Button2Click();
    ShowValues();
  });
  connect(FWrite, &QPushButton::clicked, this, [this] { FDialog.Button1Click(); });
  connect(Close, &QPushButton::clicked, this, [this] {
    hide();
    FDialog.OKBtnClick();
  });
}

// Centred on the screen, with the values the transfer holds.
void TALPCompWindow::showEvent(QShowEvent* Event) {
  ShowValues();
  if (const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(Event);
}

void TALPCompWindow::ShowValues() {
  for (int Rx = 0; Rx < kALPChannels; ++Rx) {
    if (FDialog.Empty(Rx)) continue;  // what the user cleared stays cleared
    const TControlState* Spin = FValues.Find(TSettingsTransfer::ALPCompSpinName(Rx));
    FSpins[static_cast<size_t>(Rx)]->setValue(Spin ? Spin->Value : kALPCompMax);
  }
}
