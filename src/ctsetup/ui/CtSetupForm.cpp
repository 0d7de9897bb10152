/*
 * Shows a TCtSetupForm as a Qt tool dialog: a checkable list of CTs beside a details panel with
 * labels, read-only fields, the ID spin box and the update buttons. Each widget is bound under its
 * CtSetupCtl name. Every change to the form's Controls arrives by name at ShowControl, which
 * copies that state onto the widget, and row changes arrive through OnRowsChange at ShowRows. User
 * actions go the other way, straight to the form's event handlers. Signals are blocked while the
 * window writes to the list and the spin box, so its own updates never come back as user actions.
 */
#include "ctsetup/ui/CtSetupForm.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/Forms.h"

namespace {

QString Text(const std::string& Value) { return QString::fromStdString(Value); }

QColor ColorOf(const TRGB& Value) { return QColor(Value.R, Value.G, Value.B); }

constexpr int kListWidth = 420;
constexpr int kMarkSize = 12;

// A round mark in the colour of a CT's firmware state.
QIcon StateMark(const TRGB& Colour) {
  // Drawn on a transparent 12 by 12 pixmap as a 10-pixel circle inset by one pixel, so the
  // antialiased edge is not clipped.
  QPixmap Picture(kMarkSize, kMarkSize);
  Picture.fill(Qt::transparent);
  QPainter Painter(&Picture);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(ColorOf(Colour));
  Painter.drawEllipse(1, 1, kMarkSize - 2, kMarkSize - 2);
  return QIcon(Picture);
}

// The row's second line: model, firmware and its state.
QString RowDetails(const TCtSetupRow& Row) {
  const TCtModelInfo* Model = CtModelInfo(Row.Model);
  // A model without info reads "Other model". An answering CT adds, for example, "  V01.06 Build
  // 25"; a CT that did not answer shows "no answer" instead.
  QString Details = Model ? QString(Model->Name) : QString("Other model");
  if (Row.Answered)
    Details += Text("  V" + FormatFirmwareVersion(Row.Version) + " Build " + std::to_string(Row.Build));
  else
    Details += "  no answer";
  return Details + "  \u2013  " + Text(Row.Firmware.StatusText);
}

}  // namespace

TCtSetupWindow::TCtSetupWindow(TCtSetupForm& Form, QWidget* Parent) : QDialog(Parent, Qt::Tool), FForm(Form) {
  const TFormInfo& Info = FormInfo(TFormId::CtSetupForm);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);

  FDevList = new QListWidget(this);
  FDevList->setObjectName(CtSetupCtl::DevList);
  FDevList->setFixedWidth(kListWidth);
  FDevList->setIconSize(QSize(kMarkSize, kMarkSize));
  FDevList->setSpacing(2);
  FDevList->setWordWrap(true);
  FDevList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Every tick change reaches DevListClickCheck, whether ticking or unticking; changes made by
  // ShowRows are blocked and never arrive here.
  connect(FDevList, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) {
    FForm.DevListClickCheck(FDevList->row(Item), Item->checkState() == Qt::Checked);
  });
  connect(FDevList, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
    const int Row = FDevList->row(Item);
    // A click on the row already highlighted is ignored, so that CT is not queried again.
    if (Row != FForm.SelectedItem()) FForm.DevListClick(Row);
  });

  auto* Close = new QPushButton(this);
  Bind(CtSetupCtl::CloseButton, Close);
  // QDialog turns the close into reject, where FormCloseQuery can keep the window open during an
  // update.
  connect(Close, &QPushButton::clicked, this, &QWidget::close);

  auto* Top = new QHBoxLayout;
  Top->addWidget(FDevList);
  Top->addWidget(CreateDetails(), 1);
  auto* Bottom = new QHBoxLayout;
  Bottom->addStretch(1);
  Bottom->addWidget(Close);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Top, 1);
  Layout->addLayout(Bottom);
  resize(860, 360);

  // Subscribed before the first sync; every bound widget is then brought to its state once, and
  // the rows are drawn.
  FControlsSubscription = FForm.Controls.Subscribe([this](const std::string& Name) { ShowControl(Name); });
  FForm.OnRowsChange = [this] { ShowRows(); };
  FForm.IsShown = [this] { return isVisible(); };
  for (const auto& [Name, Widget] : FWidgets) ShowControl(Name);
  ShowRows();
}

TCtSetupWindow::~TCtSetupWindow() {
  // The form is held by reference and these seams capture this window, so they are cleared before
  // the window goes; Visible then reads false.
  FForm.OnRowsChange = nullptr;
  FForm.IsShown = nullptr;
}

QWidget* TCtSetupWindow::CreateDetails() {
  using namespace CtSetupCtl;
  auto* Panel = new QFrame(this);
  // The whole details frame is Panel2, which is hidden while no CT is listed.
  Bind(Panel2, Panel);
  auto* Layout = new QVBoxLayout(Panel);

  auto* Name = new QLabel(Panel);
  Name->setAlignment(Qt::AlignCenter);
  Bind(NameLabel, Name);
  Layout->addWidget(Name);

  auto* Fields = new QGridLayout;
  const auto AddEdit = [&](const char* Caption, const char* Control, int Row, int Column) {
    Fields->addWidget(new QLabel(Caption, Panel), Row, Column, Qt::AlignRight);
    auto* Edit = new QLineEdit(Panel);
    Edit->setReadOnly(true);
    Bind(Control, Edit);
    Fields->addWidget(Edit, Row, Column + 1);
  };
  AddEdit("Firmware Version :", FWVersionEdit, 0, 0);
  AddEdit("Build :", BuildEdit, 0, 2);
  AddEdit("Release :", ReleaseEdit, 1, 0);
  AddEdit("Serial :", SerialEdit, 1, 2);
  Fields->addWidget(new QLabel("ID :", Panel), 2, 0, Qt::AlignRight);
  FCtIdSpin = new QSpinBox(Panel);
  // Same range as the form's check, so the spin box never offers an ID the form would ignore.
  FCtIdSpin->setRange(0, 15);
  Bind(CTIDSpin, FCtIdSpin);
  // Every value change, including each arrow step, is written to the CT; values the form sets are
  // kept out by the signal blocker in ShowControl.
  connect(FCtIdSpin, &QSpinBox::valueChanged, this, [this](int Value) { FForm.CTIDSpinChange(Value); });
  Fields->addWidget(FCtIdSpin, 2, 1);
  Layout->addLayout(Fields);

  auto* StatusPanel = new QFrame(Panel);
  StatusPanel->setFrameShape(QFrame::StyledPanel);
  StatusPanel->setAutoFillBackground(true);
  Bind(FirmstatusPanel, StatusPanel);
  auto* StatusLayout = new QHBoxLayout(StatusPanel);
  auto* Status = new QLabel(StatusPanel);
  Status->setAlignment(Qt::AlignCenter);
  QFont Bold = Status->font();
  Bold.setBold(true);
  Status->setFont(Bold);
  Bind(FirmStatusLabel, Status);
  StatusLayout->addWidget(Status);
  Layout->addWidget(StatusPanel);

  // Each button calls the given form member through a pointer to member.
  const auto AddButton = [&](const char* Control, void (TCtSetupForm::*Click)()) {
    auto* Button = new QPushButton(Panel);
    Bind(Control, Button);
    connect(Button, &QPushButton::clicked, this, [this, Click] { (FForm.*Click)(); });
    Layout->addWidget(Button);
  };
  AddButton(UpdateButton, &TCtSetupForm::UpdateButtonClick);
  auto* Preferred = new QLabel(Panel);
  Preferred->setAlignment(Qt::AlignCenter);
  Bind(PrefFirmLabel, Preferred);
  Layout->addWidget(Preferred);
  auto* Stable = new QLabel(Panel);
  Stable->setAlignment(Qt::AlignCenter);
  Bind(StabFirmLabel, Stable);
  Layout->addWidget(Stable);
  AddButton(RevertButton, &TCtSetupForm::RevertButtonClick);
  AddButton(UpdateCustomButton, &TCtSetupForm::UpdateCustomButtonClick);
  Layout->addStretch(1);
  return Panel;
}

QWidget* TCtSetupWindow::Control(const std::string& Name) const {
  const auto It = FWidgets.find(Name);
  return It == FWidgets.end() ? nullptr : It->second;
}

void TCtSetupWindow::Bind(const std::string& Name, QWidget* Widget) {
  // The object name equals the control name, so widgets can be found under the names in
  // CtSetupCtl.
  Widget->setObjectName(Text(Name));
  FWidgets[Name] = Widget;
}

void TCtSetupWindow::ShowControl(const std::string& Name) {
  const TControlState* State = FForm.Controls.Find(Name);
  QWidget* Widget = Control(Name);
  // A state without a widget, or a widget without a state, is skipped.
  if (!State || !Widget) return;
  if (Widget->isEnabled() != State->Enabled) Widget->setEnabled(State->Enabled);
  // isHidden equal to Visible means the two disagree; only then is visibility changed, just as
  // Enabled is above.
  if (Widget->isHidden() == State->Visible) Widget->setVisible(State->Visible);
  if (auto* Label = qobject_cast<QLabel*>(Widget)) {
    Label->setText(Text(State->Caption));
    QFont Font = Label->font();
    // The status label is bold whatever its state says. A default TRGB font colour means the
    // dialog's own text colour.
    Font.setBold(State->Bold || Name == CtSetupCtl::FirmStatusLabel);
    Label->setFont(Font);
    QPalette Palette = Label->palette();
    Palette.setColor(QPalette::WindowText, State->FontColor == TRGB{} ? palette().color(QPalette::WindowText)
                                                                      : ColorOf(State->FontColor));
    Label->setPalette(Palette);
  } else if (auto* Edit = qobject_cast<QLineEdit*>(Widget)) {
    // The text is set only when it changes, which keeps the cursor and selection of an unchanged
    // field.
    if (Edit->text() != Text(State->Caption)) Edit->setText(Text(State->Caption));
  } else if (auto* Button = qobject_cast<QPushButton*>(Widget)) {
    Button->setText(Text(State->Caption));
  } else if (Widget == FCtIdSpin) {
    const QSignalBlocker Quiet(FCtIdSpin);  // a value from the CT is not sent back to it
    FCtIdSpin->setValue(State->Value);
  } else if (Name == CtSetupCtl::FirmstatusPanel) {
    QPalette Palette = Widget->palette();
    Palette.setColor(QPalette::Window, ColorOf(State->Color));
    Widget->setPalette(Palette);
  }
}

// Rows are changed in place while their number stays: a row's tick may be what is being handled.
void TCtSetupWindow::ShowRows() {
  // Blocks itemChanged while check states are set; otherwise each row would call
  // DevListClickCheck.
  const QSignalBlocker Quiet(FDevList);
  const std::vector<TCtSetupRow>& Rows = FForm.Rows();
  if (FDevList->count() != static_cast<int>(Rows.size())) {
    FDevList->clear();
    for (size_t i = 0; i < Rows.size(); ++i) new QListWidgetItem(FDevList);
  }
  for (int i = 0; i < FDevList->count(); ++i) {
    const TCtSetupRow& Row = Rows[i];
    QListWidgetItem* Item = FDevList->item(i);
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Item->setText(Text(Row.Name + "  (" + Row.Serial + ")") + "\n" + RowDetails(Row));
    Item->setCheckState(Row.Ticked ? Qt::Checked : Qt::Unchecked);
    Item->setIcon(StateMark(Row.Firmware.StatusColor));
    Item->setToolTip(Text(Row.Firmware.StatusText));
  }
  // The highlight follows the form's SelectedItem; this is not a click, so DevListClick is not
  // called.
  if (FForm.SelectedItem() >= 0 && FForm.SelectedItem() < FDevList->count()) FDevList->setCurrentRow(FForm.SelectedItem());
}

void TCtSetupWindow::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Centred on its screen only the first time it is shown; later shows keep the position the user
  // left it in.
  if (!FCentred) {
    FCentred = true;
    if (const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen())
      move(Screen->availableGeometry().center() - rect().center());
  }
  // Every show refreshes the highlighted CT's details by querying it again.
  FForm.FormActivate();
}

void TCtSetupWindow::reject() {
  // Escape and the close button both land here; a false query keeps the dialog open.
  if (!FForm.FormCloseQuery()) return;
  FForm.FormClose();
  QDialog::reject();
}

