/*
 * Builds the Qt window over a TLogForm and keeps the two in step. Each widget is registered under
 * its control name in FWidgets; user actions write the new check or value into FForm.Controls and
 * then call the matching form handler. Every change in Controls comes back through the
 * subscription to ShowControl, which copies enabled state, caption, check, combo item or spin
 * value onto the widget. The constructor syncs every bound widget once after the layout is built,
 * and the destructor clears the BringToFront hook it installed.
 */
#include "logging/ui/LogForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/Forms.h"

namespace {

QString Text(const std::string& Value) { return QString::fromStdString(Value); }

}  // namespace

TLogWindow::TLogWindow(TLogForm& Form, QWidget* Parent) : QDialog(Parent, Qt::Window), FForm(Form) {
  const TFormInfo& Info = FormInfo(TFormId::LogForm);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(CreateChannelsGroup());
  auto* Lower = new QHBoxLayout;
  Lower->addWidget(CreateXYGroup());
  Lower->addWidget(CreateALPGroup());
  Layout->addLayout(Lower);
  Layout->addWidget(CreateLogRow());
  // The window takes the layout's size and cannot be resized.
  Layout->setSizeConstraint(QLayout::SetFixedSize);

  // Subscribing only after every widget is bound, and then showing each one, makes the widgets
  // start from the form's state, captions included.
  FControlsSubscription = FForm.Controls.Subscribe([this](const std::string& Name) { ShowControl(Name); });
  FForm.BringToFront = [this] {
    raise();
    activateWindow();
  };
  for (const auto& [Name, Widget] : FWidgets) ShowControl(Name);
}

TLogWindow::~TLogWindow() {
  // Clears the hook so the form no longer calls into a destroyed window.
  FForm.BringToFront = nullptr;
}

// Null for a name that was never bound.
QWidget* TLogWindow::Control(const std::string& Name) const {
  const auto It = FWidgets.find(Name);
  return It == FWidgets.end() ? nullptr : It->second;
}

QWidget* TLogWindow::CreateChannelsGroup() {
  auto* Group = new QGroupBox("Channles", this);
  Group->setObjectName("ChannelsGroup");
  auto* Layout = new QHBoxLayout(Group);

  auto* Matrix = new QGridLayout;
  Matrix->setSpacing(2);
  // Grid rows: 0 holds the RX caption, 1 the Rx numbers, 2 the column checks, 3 onward one Tx row
  // each; columns: 0 the TX caption, 1 the Tx numbers, 2 onward the channels.
  Matrix->addWidget(new QLabel("RX", Group), 0, 2, 1, kLiveColumns, Qt::AlignHCenter);
  Matrix->addWidget(new QLabel("TX", Group), 3, 0, Qt::AlignVCenter);
  AddCheck("AllCheck", Group, &TLogForm::AllCheckClick);
  Matrix->addWidget(Control("AllCheck"), 1, 0, 2, 2);
  for (int r = 0; r < kLiveColumns; ++r) {
    Matrix->addWidget(new QLabel(QString::number(r), Group), 1, 2 + r, Qt::AlignHCenter);
    const std::string Name = "Rx" + std::to_string(r) + "Check";
    Bind(Name, new QCheckBox(Group));
    auto* Check = static_cast<QCheckBox*>(Control(Name));
    Check->setAccessibleName(QString("Rx %1").arg(r));
    // The check state goes into Controls before RxCheckClick, which reads it to decide between
    // ticking and clearing the column.
    connect(Check, &QCheckBox::clicked, this, [this, Name, r](bool Checked) {
      FForm.Controls.SetChecked(Name, Checked);
      FForm.RxCheckClick(r);
    });
    Matrix->addWidget(Check, 2, 2 + r, Qt::AlignHCenter);
  }
  for (int t = 0; t < kLiveRows; ++t) {
    Matrix->addWidget(new QLabel(QString::number(t), Group), 3 + t, 1, Qt::AlignRight);
    const std::string Name = "Tx" + std::to_string(t) + "Check";
    Bind(Name, new QCheckBox(Group));
    auto* Check = static_cast<QCheckBox*>(Control(Name));
    Check->setAccessibleName(QString("Tx %1").arg(t));
    connect(Check, &QCheckBox::clicked, this, [this, Name, t](bool Checked) {
      FForm.Controls.SetChecked(Name, Checked);
      FForm.TxCheckClick(t);
    });
    Matrix->addWidget(Check, 3 + t, 2 + kLiveColumns, Qt::AlignHCenter);
    for (int r = 0; r < kLiveColumns; ++r) {
      // The selector at Tx t, Rx r is channel t x columns + r, matching the form's indexing.
      const std::string Channel = ChannelCheckName(t * kLiveColumns + r);
      QWidget* Check = AddCheck(Channel, Group);
      Check->setAccessibleName(QString("Tx %1 Rx %2").arg(t).arg(r));
      Matrix->addWidget(Check, 3 + t, 2 + r, Qt::AlignHCenter);
    }
  }
  // The row checks sit right of the matrix, under a blank header.
  Layout->addLayout(Matrix);

  auto* Options = new QVBoxLayout;
  Options->addWidget(AddCheck("CountsCheck", Group, &TLogForm::CountsCheckClick));
  Options->addWidget(AddCheck("LTACheck", Group, &TLogForm::LTACheckClick));
  Options->addWidget(AddCheck("DeltaCheck", Group, &TLogForm::DeltaCheckClick));
  Options->addWidget(AddCheck("ProxCheck", Group));
  Options->addWidget(AddCheck("TouchCheck", Group));
  Options->addWidget(AddCheck("SnapCheck", Group));
  auto* Select = new QPushButton(Group);
  Bind("SelectAcChButton", Select);
  connect(Select, &QPushButton::clicked, this, [this] { FForm.SelectAcChButtonClick(); });
  Options->addWidget(Select);
  Options->addStretch();
  Layout->addLayout(Options);
  return Group;
}

QWidget* TLogWindow::CreateXYGroup() {
  auto* Group = new QGroupBox("XYs", this);
  Group->setObjectName("XYsGroup");
  auto* Layout = new QGridLayout(Group);
  const char* Names[] = {"XCheck", "YCheck", "AreaCheck", "StrengthCheck", "GestureCheck", "RelXCheck", "RelYCheck"};
  int i = 0;
  for (const char* Name : Names) {
    // Filled down four rows, then the next column: X, Y, Area and Strength in the first, Gestures,
    // RelX and RelY in the second.
    Layout->addWidget(AddCheck(Name, Group), i % 4, i / 4);
    ++i;
  }
  return Group;
}

QWidget* TLogWindow::CreateALPGroup() {
  auto* Group = new QGroupBox("ALP Channel", this);
  Group->setObjectName("ALPChannelGroup");
  auto* Layout = new QVBoxLayout(Group);
  for (const char* Name : {"ALPCountEdit", "ALPLtaEdit", "ALPProxStatus"}) Layout->addWidget(AddCheck(Name, Group));
  Layout->addStretch();
  return Group;
}

QWidget* TLogWindow::CreateLogRow() {
  auto* Row = new QWidget(this);
  auto* Layout = new QHBoxLayout(Row);
  Layout->setContentsMargins(0, 0, 0, 0);
  FLogCombo = new QComboBox(Row);
  // Item order gives the TLogMode values: index 0 logs all samples, 1 every sample-rate-th.
  FLogCombo->addItems({"Log All Samples", "Log Every (Sample Rate) Samples"});
  Bind("LogCombo", FLogCombo);
  FLogCombo->setAccessibleName("Log mode");
  connect(FLogCombo, &QComboBox::currentIndexChanged, this, [this](int Index) {
    // Index -1 means no current item and is not stored.
    if (Index >= 0) FForm.Controls.SetValue("LogCombo", Index);
  });
  FSampleRateSpin = new QSpinBox(Row);
  // The same bounds ReadChoices clamps to.
  FSampleRateSpin->setRange(kMinSampleRate, kMaxSampleRate);
  Bind("SampleRateSpin", FSampleRateSpin);
  connect(FSampleRateSpin, &QSpinBox::valueChanged, this,
          [this](int Value) { FForm.Controls.SetValue("SampleRateSpin", Value); });
  auto* Button = new QPushButton(Row);
  Bind("LogDataButton", Button);
  connect(Button, &QPushButton::clicked, this, [this] { FForm.LogDataButtonClick(); });
  Layout->addWidget(FLogCombo);
  Layout->addWidget(new QLabel("Sample Rate :", Row));
  Layout->addWidget(FSampleRateSpin);
  Layout->addStretch();
  Layout->addWidget(Button);
  return Row;
}

QAbstractButton* TLogWindow::AddCheck(const std::string& Name, QWidget* Parent, void (TLogForm::*Click)()) {
  auto* Check = new QCheckBox(Parent);
  Bind(Name, Check);
  // Checks without a handler still record their state in Controls, which Columns() reads.
  connect(Check, &QCheckBox::clicked, this, [this, Name, Click](bool Checked) {
    FForm.Controls.SetChecked(Name, Checked);
    if (Click) (FForm.*Click)();
  });
  return Check;
}

void TLogWindow::Bind(const std::string& Name, QWidget* Widget) {
  // The object name equals the control name, so the widget can be found by the same name as its
  // state.
  Widget->setObjectName(Text(Name));
  FWidgets[Name] = Widget;
}

void TLogWindow::ShowControl(const std::string& Name) {
  const TControlState* State = FForm.Controls.Find(Name);
  QWidget* Widget = Control(Name);
  if (!State || !Widget) return;
  // Each property is set only when it differs, so syncing an unchanged value emits no change
  // signal; when the combo or spin does change, its signal writes that same value back into
  // Controls. QCheckBox::clicked fires only on user action, so setChecked here never reruns a
  // handler.
  if (Widget->isEnabled() != State->Enabled) Widget->setEnabled(State->Enabled);
  if (auto* Button = qobject_cast<QAbstractButton*>(Widget)) {
    if (Button->text() != Text(State->Caption)) Button->setText(Text(State->Caption));
    if (auto* Check = qobject_cast<QCheckBox*>(Widget); Check && Check->isChecked() != State->Checked)
      Check->setChecked(State->Checked);
  } else if (Widget == FLogCombo) {
    if (FLogCombo->currentIndex() != State->Value) FLogCombo->setCurrentIndex(State->Value);
  } else if (Widget == FSampleRateSpin) {
    if (FSampleRateSpin->value() != State->Value) FSampleRateSpin->setValue(State->Value);
  }
}
