/*
 * Builds the settings window and keeps its widgets in step with the form's control states. The
 * constructor lays out a navigation column, a header, a stack of pages and a bottom bar. Bind
 * names and records every widget and declares its control, and the Add helpers send user edits to
 * SetValue, SetChecked or SetText. Changes to the controls return through the subscription to
 * ShowControl, which writes state onto the widget with its signals blocked. Most pages come from
 * the FieldPages table, and the Channels page is filled later by SetChannelsPage.
 */
#include "settings/ui/SettingsForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/Forms.h"
#include "common/ui/AccessibleNames.h"
#include "common/ui/ControlKinds.h"
#include "common/ui/VrlRadioGroup.h"

namespace {

using P = TSettingsPage;

// Turns the model's std::string text into Qt text.
QString Text(const std::string& Value) { return QString::fromStdString(Value); }

constexpr TRGB kNavColour{44, 62, 80};
constexpr TRGB kHeaderColour{230, 234, 240};
// Fixed width of the navigation column.
constexpr int kNavWidth = 220;
constexpr int kSpinWidth = 80;
constexpr int kSliderWidth = 160;
// Upper bound of the memory-map read size spin box, whose lower bound is 1.
constexpr int kMMMaxReadSize = 32;
// Upper bound of both settings-version spin boxes.
constexpr int kVersionMax = 255;
// A dynamic property that marks navigation buttons, so ShowControl leaves their check to ShowPage.
constexpr const char* kNavigationProperty = "Navigation";

void SetBackground(QWidget& Widget, const TRGB& Colour) {
  // Without auto-fill, the palette's Window colour would not be painted behind the widget.
  Widget.setAutoFillBackground(true);
  QPalette Palette = Widget.palette();
  Palette.setColor(QPalette::Window, QColor(Colour.R, Colour.G, Colour.B));
  Widget.setPalette(Palette);
}

// Takes the font by value and returns the changed copy.
QFont Bold(QFont Font, int PixelSize) {
  Font.setBold(true);
  Font.setPixelSize(PixelSize);
  return Font;
}

// ---- Pages of table fields ----------------------------------------------------------------------

// A row of a section: a control of the group tables and the caption shown before it (the field's
// own caption when empty).
struct TRow {
  // A control name looked up in FieldsByControl; rows without a matching field are skipped.
  std::string Control;
  std::string Caption = {};
};
struct TSection {
  // Title shown on the group box; Name is the control the box is bound under.
  const char* Title;
  const char* Name;
  std::vector<TRow> Rows;
  const char* Note = nullptr;  // a line of text under the rows
};
struct TFieldPage {
  P Page;
  // Outer vector: columns from left to right; inner vector: sections from top to bottom.
  std::vector<std::vector<TSection>> Columns;
};

// The rows of the trackpad channels (no prefix) or of the ALP channel ("ALP").
std::vector<TRow> HWRows(const std::string& Prefix) {
  std::vector<TRow> Rows;
  for (const char* Name : {"IncPhaseCheck", "AnaDeadCheck", "ProxClockCombo", "StableTimeCombo", "OpAmpBiasCombo",
                           "VTripCombo", "UpLengthCombo", "PassLengthCombo"})
    Rows.push_back({Prefix + Name});
  return Rows;
}

const std::vector<TFieldPage>& FieldPages() {
  // Built on the first call and kept. A page may use the same title twice, as the two "Multi
  // Finger Gestures" sections do, because each is bound under its own Name and gets its own state.
  static const std::vector<TFieldPage> Pages = {
      {P::Filter,
       {{{"Filters", "FiltersGroup", {{"IIRFilterCheck"}, {"MavFilterCheck"}, {"PMFilterCheck"}, {"IIRBetaRadio"}}},
         {"ALP Channel", "ALPFilterGroup",
          {{"ALPCountBetaSpin"}, {"ALP1BetaSpin", "LTA Beta LP1"}, {"ALP2BetaSpin", "LTA Beta LP2"}}}},
        {{"Static Filter", "StaticFilterGroup", {{"XYBetaSpin"}}},
         {"Dynamic Filter", "DynamicFilterGroup",
          {{"BotBetaSpin"}, {"BotSpeedSpin"}, {"TopSpeedSpin"}},
          "Note: Top Beta = 255 (no filtering)"}}}},
      {P::HW,
       {{{"General", "HWGeneralGroup", {{"CxVssCheck"}, {"NDCheck"}}},
         {"Trackpad", "HWTrackpadGroup", HWRows("")}},
        {{"ALP Channel", "HWALPGroup", HWRows("ALP")}}}},
      {P::Thr,
       {{{"Thresholds", "ThresholdsGroup",
          {{"SnapThrSpin", "Snap Threshold (Delta)"},
           {"ProxSpin", "Prox Threshold Trackpad"},
           {"ProxPMSpin", "Prox Threshold ALP Channel"},
           {"TouchSetSpin", "Touch Threshold Set"},
           {"TouchClearSpin", "Touch Threshold Clear"}}}},
        {{"Debounce", "DebounceGroup",
          {{"ProxSetDbCombo", "Prox Set"},
           {"ProxClearDbCombo", "Prox Clear"},
           {"ClickSetDbCombo", "Snap Set"},
           {"ClickClearDbCombo", "Snap Clear"},
           {"TouchSetDbCombo", "Touch Set"},
           {"TouchClearDbCombo", "Touch Clear"}}}}}},
      {P::Timings,
       {{{"Report Rates", "ReportRatesGroup",
          {{"RRActiveSpin", "Active"},
           {"RRIdleTouchSpin", "Idle Touch"},
           {"RRIdleSpin", "Idle"},
           {"RRLP1Spin", "LP1"},
           {"RRLP2Spin", "LP2"}}},
         {"Timeouts", "TimeoutsGroup",
          {{"ActiveTimeoutSpin", "Active"},
           {"IdleTTimeoutSpin", "Idle Touch"},
           {"IdleTimeoutSpin", "Idle"},
           {"LPTimeoutSpin", "LP1 (255 = never)"}}}},
        {{"Other Timings", "OtherTimingsGroup",
          {{"LTARefTimeSpin", "Reference Update Time (0 = never)"},
           {"SnapTimeoutSpin", "Snap Timeout (0 = never)"},
           {"RDYTimeoutSpin", "RDY Timeout"}}}}}},
      {P::Gestures,
       {{{"Single Finger Gestures", "SingleFingerGroup",
          {{"SingleTapCheckBox"},
           {"TapHoldCheckBox"},
           {"SwipeLeftCheckBox"},
           {"SwipeRightCheckBox"},
           {"SwipeUpCheckBox"},
           {"SwipeDownCheckBox"}}},
         {"Multi Finger Gestures", "Def_MFG_En_Panel",
          {{"TwoFingerTapCheckBox"}, {"TwoFingerScrollCheckBox"}, {"ZoomCheckBox"}}},
         {"Multi Finger Gestures", "Vandor_MFG_En_Panel",
          {{"VandorTwoFingerTapCheckBox"},
           {"VandorZoomCheckBox"},
           {"VandorVerticalScrollCheckBox"},
           {"VandorHorizontalScrollCheckBox"}}},
         {"Hold Scroll", "HoldScrollGroup",
          {{"HoldScrollLeftCheck"},
           {"HoldScrollRightCheck"},
           {"HoldScrollUpCheck"},
           {"HoldScrollDownCheck"},
           {"HoldScrollTimeSpin"}}}},
        {{"Tap and Hold", "TapGroup", {{"TapTimeSpin"}, {"TapDistSpin"}, {"HoldTimeSpin"}}},
         {"Swipe", "SwipeGroup",
          {{"SwipeInitTimeSpin", "Initial Time"},
           {"SwipeInitDistSpin", "Initial Distance"},
           {"SwipeConsecTimeSpin", "Consecutive Time"},
           {"SwipeConsecDistSpin", "Consecutive Distance"},
           {"SwipeAngleSpin", "Angle"}}},
         {"Scroll", "ScrollGroup", {{"ScrollInitDistSpin", "Initial Distance"}, {"ScrollAngleSpin", "Angle"}}},
         {"Zoom", "ZoomGroup",
          {{"ZoomInitDistSpin", "Initial Distance"}, {"ZoomConsecDistSpin", "Consecutive Distance"}}}}}},
  };
  return Pages;
}

// Every field with a control, by control name.
const std::unordered_map<std::string, const TSettingsField*>& FieldsByControl() {
  // Built once, from the descriptor of every group.
  static const auto Map = [] {
    std::unordered_map<std::string, const TSettingsField*> m;
    for (TSettingsGroup Group : AllSettingsGroups())
      for (const TSettingsField& Field : GroupDescriptor(Group).Fields)
        if (Field.HasControl() && !Field.Control.empty() && Field.Grid == TGridArray::None)
          m.emplace(Field.Control, &Field);
    return m;
  }();
  return Map;
}

QStringList Items(const std::vector<std::string>& Values) {
  QStringList List;
  for (const std::string& v : Values) List << Text(v);
  return List;
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

TSettingsWindow::TSettingsWindow(TSettingsForm& Form, IWindowServices& Services, QWidget* Parent)
    : QDialog(Parent, Qt::Window), FForm(Form), FServices(Services) {
  const TFormInfo& Info = FormInfo(TFormId::SettingsForm);
  // The object name and caption come from the form registry's entry for this form.
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);
  // Modeless: the window does not block the rest of the application.
  setModal(false);

  auto* Layout = new QGridLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  // Navigation spans all three rows of column 0; the header, the pages and the bottom bar stack in
  // column 1.
  Layout->addWidget(BuildNavigation(), 0, 0, 3, 1);

  auto* Header = new QLabel(this);
  Bind("SetupPageHeader", Header);
  Header->setFont(Bold(Header->font(), 18));
  Header->setContentsMargins(12, 8, 12, 8);
  SetBackground(*Header, kHeaderColour);
  Layout->addWidget(Header, 0, 1);

  FPages = new QStackedWidget(this);
  FPages->setObjectName("SettingsPages");
  BuildPages();
  Layout->addWidget(FPages, 1, 1);
  Layout->addWidget(BuildBottomBar(), 2, 1);
  // Column 1 and the pages row take all spare space.
  Layout->setColumnStretch(1, 1);
  Layout->setRowStretch(1, 1);
  // The page area keeps the size of its largest page.
  FPages->setMinimumSize(FPages->sizeHint());

  // The form reaches its window through Host, which is set only once all widgets exist.
  FForm.Host = this;
  // Subscribed after every Bind, so each notification finds its widget.
  FControlsSubscription = FForm.Controls.Subscribe([this](const std::string& Name) { ShowControl(Name); });
  // One pass pushes every current state onto its widget and selects the active page.
  ShowAllControls();
}

TSettingsWindow::~TSettingsWindow() {
  // Cleared only if the form still points at this window.
  if (FForm.Host == this) FForm.Host = nullptr;
}

QWidget* TSettingsWindow::Control(const std::string& Name) const {
  // Returns nullptr for a name that was never bound.
  const auto It = FBindings.find(Name);
  return It == FBindings.end() ? nullptr : It->second.Widget;
}

void TSettingsWindow::Bind(const std::string& Name, QWidget* Widget, bool Coloured) {
  // The object name is the control name.
  Widget->setObjectName(Text(Name));
  // Binding a name again replaces the earlier widget and colour flag.
  FBindings[Name] = TBinding{Widget, Coloured};
  // When ValueKindOf yields no kind, the widget is bound but no control is declared for it.
  if (const std::optional<TValueKind> Kind = ValueKindOf(*Widget)) FForm.Controls.Declare(Name, *Kind);
}

// ---- Navigation and bottom bar --------------------------------------------------------------------

QWidget* TSettingsWindow::BuildNavigation() {
  auto* Panel = new QFrame(this);
  Panel->setObjectName("NavigationPanel");
  Panel->setFixedWidth(kNavWidth);
  SetBackground(*Panel, kNavColour);
  auto* Layout = new QVBoxLayout(Panel);
  Layout->setContentsMargins(6, 10, 6, 10);
  Layout->setSpacing(2);
  // The button group is exclusive, so checking one page button unchecks the previous one.
  auto* Group = new QButtonGroup(Panel);
  // Every button takes the colours of the Setup button.
  const QString Style =
      "QPushButton { color: white; background: transparent; border: none; text-align: left; padding: 6px 10px; }"
      "QPushButton:checked { background: rgb(72, 98, 124); font-weight: bold; }"
      "QPushButton:hover { background: rgb(60, 84, 108); }";
  for (const std::optional<TSettingsPage>& Page : NavigationOrder()) {
    // An empty entry in the order stands for a divider line.
    if (!Page) {
      auto* Divider = new QFrame(Panel);
      Divider->setFrameShape(QFrame::HLine);
      Divider->setStyleSheet("color: rgb(120, 140, 160);");
      Layout->addWidget(Divider);
      continue;
    }
    const TSettingsPageInfo& Info = SettingsPageInfo(*Page);
    auto* Button = new QPushButton(Panel);
    Button->setCheckable(true);
    Button->setStyleSheet(Style);
    Button->setCursor(Qt::PointingHandCursor);
    // Marks the button so that ShowControl leaves its check to the page shown.
    Button->setProperty(kNavigationProperty, true);
    // The accessible name gets a single "&" where the caption doubles it.
    Button->setAccessibleName(QString(Info.Caption).replace("&&", "&"));
    Bind(Info.NavButton, Button);
    Group->addButton(Button);
    Layout->addWidget(Button);
    // The page's enum value is also its index in the stack.
    const int Index = static_cast<int>(*Page);
    connect(Button, &QPushButton::clicked, this, [this, Index] { FForm.ShowPage(Index); });
  }
  Layout->addStretch(1);

  // The update-all button sits in a bound frame, so the frame's enabled and visible states apply
  // to the button as well.
  auto* ReadAll = new QFrame(Panel);
  Bind("ReadAllPanel", ReadAll);
  auto* ReadLayout = new QVBoxLayout(ReadAll);
  ReadLayout->setContentsMargins(0, 0, 0, 0);
  auto* Update = AddButton("UpdateAllSettings2", ReadAll, &TSettingsForm::UpdateAllSettingsClick);
  // AddButton returns QWidget*; the cast is to the QPushButton it created.
  static_cast<QPushButton*>(Update)->setMinimumHeight(32);
  ReadLayout->addWidget(Update);
  Layout->addWidget(ReadAll);
  return Panel;
}

QWidget* TSettingsWindow::BuildBottomBar() {
  auto* Bar = new QFrame(this);
  Bar->setObjectName("BottomPanel");
  Bar->setFrameShape(QFrame::StyledPanel);
  auto* Layout = new QHBoxLayout(Bar);
  Layout->setContentsMargins(10, 6, 10, 6);
  auto* Error = static_cast<QLabel*>(AddLabel("ErrorLabel", Bar));
  Error->setStyleSheet("color: rgb(200, 0, 0); font-weight: bold;");
  auto* Change = static_cast<QLabel*>(AddLabel("ChangeLabel", Bar));
  Change->setStyleSheet("color: rgb(0, 96, 160); font-weight: bold;");
  // The two labels share one place: at most one of them is visible.
  auto* Labels = new QGridLayout;
  Labels->addWidget(Error, 0, 0);
  Labels->addWidget(Change, 0, 0);
  Layout->addLayout(Labels);
  Layout->addStretch(1);
  Layout->addWidget(AddButton("ClearSelButton", Bar, &TSettingsForm::ClearSelButtonClick));
  // Each button sits in a frame bound with Coloured set. ShowControl paints the frame in the
  // state's colour, which shows as a one-pixel border around the button through the margins below.
  for (const auto& [PanelName, ButtonName, Click] :
       {std::tuple{"CancelPanel", "CancelButton", &TSettingsForm::CancelButtonClick},
        std::tuple{"ApplyPanel", "ApplyButton", &TSettingsForm::ApplyButtonClick}}) {
    auto* Panel = new QFrame(Bar);
    Bind(PanelName, Panel, true);
    auto* PanelLayout = new QHBoxLayout(Panel);
    PanelLayout->setContentsMargins(1, 1, 1, 1);
    QWidget* Button = AddButton(ButtonName, Panel, Click);
    Button->setMinimumWidth(80);
    PanelLayout->addWidget(Button);
    Layout->addWidget(Panel);
  }
  auto* Close = new QPushButton(Bar);
  Bind("CloseButton", Close);
  Close->setMinimumWidth(80);
  // Close goes through QWidget::close.
  connect(Close, &QPushButton::clicked, this, &QWidget::close);
  Layout->addWidget(Close);
  return Bar;
}

// ---- Pages ----------------------------------------------------------------------------------------

void TSettingsWindow::BuildPages() {
  // One page per SettingsPages entry, added in order. Navigation passes the page's enum value to
  // the form, ShowPage uses FActivePage both as the stack index and as an index into
  // SettingsPages(), and SetChannelsPage finds its page by enum value. So entry i must be page i.
  for (const TSettingsPageInfo& Info : SettingsPages()) {
    QWidget* Page = nullptr;
    switch (Info.Page) {
      case P::Setup: Page = BuildSetupPage(); break;
      case P::ATI: Page = BuildATIPage(); break;
      case P::XYSettings: Page = BuildXYPage(); break;
      case P::Channels: Page = BuildChannelsPage(); break;
      case P::Engineering: Page = BuildEngineeringPage(); break;
      case P::Control: Page = BuildControlPage(); break;
      // The data-log page holds nothing but a stretch.
      case P::DataLog: {
        QVBoxLayout* Layout = nullptr;
        Page = NewPage(Layout);
        Layout->addStretch(1);
        break;
      }
      // Pages without a builder of their own come from the FieldPages table.
      default: Page = BuildFieldPage(static_cast<int>(Info.Page)); break;
    }
    Page->setObjectName(Info.Name);
    FPages->addWidget(Page);
  }
}

QWidget* TSettingsWindow::NewPage(QVBoxLayout*& Layout) {
  // Parented to the stack; the caller gets the page's layout through the reference.
  auto* Page = new QWidget(FPages);
  Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(12, 10, 12, 10);
  return Page;
}

// Two side-by-side columns that share the width by Stretch; callers add sections and a final
// stretch to each.
std::pair<QVBoxLayout*, QVBoxLayout*> TSettingsWindow::AddColumns(QVBoxLayout* Layout, int Stretch) {
  auto* Columns = new QHBoxLayout;
  Layout->addLayout(Columns);
  auto* Left = new QVBoxLayout;
  auto* Right = new QVBoxLayout;
  Columns->addLayout(Left, Stretch);
  Columns->addLayout(Right, Stretch);
  return {Left, Right};
}

QGroupBox* TSettingsWindow::Section(const QString& Title, const char* Name, QWidget* Parent, QGridLayout*& Grid) {
  auto* Box = new QGroupBox(Title, Parent);
  // The group box is bound under Name, so its state can show, hide or disable the whole section.
  Bind(Name, Box);
  Grid = new QGridLayout(Box);
  Grid->setHorizontalSpacing(8);
  Grid->setVerticalSpacing(4);
  return Box;
}

QWidget* TSettingsWindow::BuildFieldPage(int PageIndex) {
  QVBoxLayout* Layout = nullptr;
  QWidget* Page = NewPage(Layout);
  auto* Columns = new QHBoxLayout;
  Layout->addLayout(Columns);
  // Every table entry for this page adds its columns, in table order.
  for (const TFieldPage& Spec : FieldPages()) {
    if (static_cast<int>(Spec.Page) != PageIndex) continue;
    for (const std::vector<TSection>& Column : Spec.Columns) {
      auto* ColumnLayout = new QVBoxLayout;
      for (const TSection& S : Column) {
        QGridLayout* Grid = nullptr;
        QGroupBox* Box = Section(S.Title, S.Name, Page, Grid);
        for (const TRow& Row : S.Rows) AddFieldByName(Grid, Row.Control, Row.Caption);
        // A note goes in a new row spanning every column.
        if (S.Note) Grid->addWidget(new QLabel(S.Note, Box), Grid->rowCount(), 0, 1, -1);
        ColumnLayout->addWidget(Box);
      }
      ColumnLayout->addStretch(1);
      Columns->addLayout(ColumnLayout);
    }
  }
  // Only the thresholds page gets the bound set/clear error panel, placed under the columns.
  if (PageIndex == static_cast<int>(P::Thr)) {
    auto* Panel = new QFrame(Page);
    Bind("SetClearErrorPanel", Panel);
    Panel->setFrameShape(QFrame::StyledPanel);
    auto* PanelLayout = new QVBoxLayout(Panel);
    for (const char* Line : {kSetClearErrorText, kSetClearAdviceText}) {
      auto* Label = new QLabel(Line, Panel);
      Label->setWordWrap(true);
      Label->setStyleSheet("color: rgb(200, 0, 0);");
      PanelLayout->addWidget(Label);
    }
    Layout->addWidget(Panel);
  }
  Layout->addStretch(1);
  return Page;
}

void TSettingsWindow::AddFieldByName(QGridLayout* Grid, const std::string& Control, const std::string& Caption) {
  // A control name unknown to the descriptors adds nothing.
  const auto& Fields = FieldsByControl();
  const auto It = Fields.find(Control);
  if (It != Fields.end()) AddField(Grid, *It->second, Caption);
}

// Check boxes and radio groups take the whole row; spins and combos stand after their caption,
// followed by the unit, the computed label and the slider.
void TSettingsWindow::AddField(QGridLayout* Grid, const TSettingsField& Field, const std::string& Caption) {
  using K = TControlKind;
  QWidget* Parent = Grid->parentWidget();
  // Each field starts a new row below the existing ones.
  const int Row = Grid->rowCount();
  // The page's caption wins over the field's own when it is not empty.
  const std::string Shown = Caption.empty() ? Field.Caption : Caption;
  switch (Field.ControlKind) {
    case K::CheckBox: {
      // The check box carries the caption as its own text.
      QWidget* Check = AddCheck(Field.Control, Parent);
      static_cast<QCheckBox*>(Check)->setText(Text(Shown));
      Grid->addWidget(Check, Row, 0, 1, -1);
      return;
    }
    case K::RadioGroup:
      Grid->addWidget(AddRadioGroup(Field.Control, Text(Shown), Items(Field.Items), Parent), Row, 0, 1, -1);
      return;
    case K::ComboBox: {
      Grid->addWidget(new QLabel(Text(Shown), Parent), Row, 0);
      auto* Combo = new QComboBox(Parent);
      Combo->addItems(Items(Field.Items));
      Bind(Field.Control, Combo);
      const std::string Name = Field.Control;
      // activated fires only on a user's choice, so index changes made by ShowControl do not write
      // back.
      connect(Combo, &QComboBox::activated, this, [this, Name](int Index) { FForm.Controls.SetValue(Name, Index); });
      Grid->addWidget(Combo, Row, 1);
      return;
    }
    case K::SpinEdit: {
      Grid->addWidget(new QLabel(Text(Shown), Parent), Row, 0);
      QWidget* Spin = AddSpin(Field.Control, Field.Min, Field.Max, Parent);
      Grid->addWidget(Spin, Row, 1);
      // The unit, the computed label and the slider keep fixed columns 2, 3 and 4, so they line up
      // across rows.
      if (!Field.Unit.empty()) Grid->addWidget(new QLabel(Text(Field.Unit), Parent), Row, 2);
      // The computed label is bound under Field.Label and takes its text from that control's
      // caption.
      if (!Field.Label.empty()) Grid->addWidget(AddLabel(Field.Label, Parent), Row, 3);
      if (!Field.Track.empty()) {
        auto* Slider = new QSlider(Qt::Horizontal, Parent);
        Slider->setMinimumWidth(kSliderWidth);
        // The slider starts at 0 whatever the spin box's minimum is; ShowControl may later change
        // its maximum from the state.
        Slider->setRange(0, Field.Max);
        Bind(Field.Track, Slider);
        const std::string Track = Field.Track;
        // The slider writes its own control, Field.Track, not the spin box's.
        connect(Slider, &QSlider::valueChanged, this, [this, Track](int Value) { FForm.Controls.SetValue(Track, Value); });
        Grid->addWidget(Slider, Row, 4);
      }
      return;
    }
    // Other control kinds add nothing to the grid.
    default: return;
  }
}

QWidget* TSettingsWindow::AddButton(const std::string& Name, QWidget* Parent, void (TSettingsForm::*Click)()) {
  auto* Button = new QPushButton(Parent);
  Bind(Name, Button);
  // With no member given, the button is bound but no click handler is connected.
  if (Click) connect(Button, &QPushButton::clicked, this, [this, Click] { (FForm.*Click)(); });
  return Button;
}

// The user's tick becomes the control's state; the logic's reaction to it follows from there.
QWidget* TSettingsWindow::AddCheck(const std::string& Name, QWidget* Parent) {
  auto* Check = new QCheckBox(Parent);
  Bind(Name, Check);
  connect(Check, &QCheckBox::clicked, this, [this, Name](bool Checked) { FForm.Controls.SetChecked(Name, Checked); });
  return Check;
}

QWidget* TSettingsWindow::AddRadioGroup(const std::string& Name, const QString& Caption, const QStringList& ItemList,
                                        QWidget* Parent) {
  // TVrlRadioGroup reports the index of the clicked item, which is stored as the control's value.
  auto* Group = new TVrlRadioGroup(Caption, ItemList, Parent);
  Bind(Name, Group);
  connect(Group, &TVrlRadioGroup::ItemClicked, this, [this, Name](int Index) { FForm.Controls.SetValue(Name, Index); });
  return Group;
}

QWidget* TSettingsWindow::AddSpin(const std::string& Name, int Min, int Max, QWidget* Parent) {
  auto* Spin = new QSpinBox(Parent);
  Spin->setRange(Min, Max);
  Spin->setMinimumWidth(kSpinWidth);
  Bind(Name, Spin);
  // ShowControl calls setValue with signals blocked, so only user edits reach SetValue.
  connect(Spin, &QSpinBox::valueChanged, this, [this, Name](int Value) { FForm.Controls.SetValue(Name, Value); });
  return Spin;
}

QWidget* TSettingsWindow::AddLabel(const std::string& Name, QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  // The label's text is the state's caption, set by ShowControl.
  Bind(Name, Label);
  return Label;
}

QWidget* TSettingsWindow::AddEdit(const std::string& Name, QWidget* Parent) {
  auto* Edit = new QLineEdit(Parent);
  Bind(Name, Edit);
  // textEdited fires only for typing by the user, not for setText.
  connect(Edit, &QLineEdit::textEdited, this, [this, Name](const QString& Value) {
    FForm.Controls.SetText(Name, Value.toStdString());
  });
  return Edit;
}

QWidget* TSettingsWindow::BuildSetupPage() {
  QVBoxLayout* Layout = nullptr;
  QWidget* Page = NewPage(Layout);
  // Both columns stretch equally.
  auto [Left, Right] = AddColumns(Layout, 1);

  QGridLayout* Grid = nullptr;
  Left->addWidget(Section("USB Configuration Tool", "USBConfigGroup", Page, Grid));
  // The page's caption replaces the field's own.
  AddFieldByName(Grid, "VoltageCombo", "Supply Voltage");
  // Created without text; ShowControl gives it the state's caption.
  auto* LoadCheck = AddCheck("LoadSettingsCheck", Grid->parentWidget());
  Grid->addWidget(LoadCheck, Grid->rowCount(), 0, 1, -1);

  QGroupBox* Files = Section("Save / Load Settings", "SaveLoadGroup", Page, Grid);
  Left->addWidget(Files);
  auto* Combo = new QComboBox(Files);
  Combo->setMinimumWidth(180);
  Bind("SettingsFileCombo", Combo);
  Combo->setAccessibleName("Settings file");
  // Choosing a recent file calls the form directly instead of setting a control value.
  connect(Combo, &QComboBox::activated, this, [this](int Index) { FForm.SettingsFileComboChange(Index); });
  Grid->addWidget(Combo, 0, 0, 1, 2);
  auto* Choose = new QPushButton(Files);
  Bind("SettingsFileButton", Choose);
  Choose->setFixedWidth(32);
  // The button opens a file dialog through ChooseFile.
  connect(Choose, &QPushButton::clicked, this, [this] { ChooseFile(); });
  Grid->addWidget(Choose, 0, 2);
  Grid->addWidget(AddButton("ClearRecentButton", Files, &TSettingsForm::ClearRecentButtonClick), 1, 0);
  Grid->addWidget(AddButton("LoadSettingsButton", Files, &TSettingsForm::LoadSettingsButtonClick), 1, 1, 1, 2);
  Grid->addWidget(AddButton("SaveSettingsButton", Files, &TSettingsForm::SaveSettingsButtonClick), 2, 1, 1, 2);

  QGroupBox* Memory = Section("Memory Map Read/Write", "MemoryMapGroup", Page, Grid);
  Left->addWidget(Memory);
  Grid->addWidget(new QLabel("Address :", Memory), 0, 0);
  auto* Address = static_cast<QLineEdit*>(AddEdit("MMAddressEdit", Memory));
  Grid->addWidget(Address, 0, 1);
  Grid->addWidget(new QLabel("Read Size :", Memory), 1, 0);
  Grid->addWidget(AddSpin("MMSizeReadSpin", 1, kMMMaxReadSize, Memory), 1, 1);
  Grid->addWidget(new QLabel("Data :", Memory), 2, 0);
  auto* Data = static_cast<QLineEdit*>(AddEdit("MMDataEdit", Memory));
  Grid->addWidget(Data, 2, 1, 1, 2);
  auto* Note = new QLabel("*Separate more than one byte with a comma (01,02,03)", Memory);
  Note->setWordWrap(true);
  Grid->addWidget(Note, 3, 0, 1, 3);
  // Both boxes get the key filter in eventFilter and the upper-casing below.
  for (QLineEdit* Edit : {Address, Data}) {
    Edit->installEventFilter(this);
    // Letters are shown upper-case.
    connect(Edit, &QLineEdit::textEdited, this, [this, Edit](const QString& Value) {
      // An already upper-case value returns at once; setText does not emit textEdited, so the
      // handler does not run again.
      if (Value == Value.toUpper()) return;
      // setText moves the cursor to the end, so the old position is put back.
      const int Cursor = Edit->cursorPosition();
      Edit->setText(Value.toUpper());
      Edit->setCursorPosition(Cursor);
      // AddEdit's handler, connected first, has already stored the typed text; this one stores the
      // upper-case form over it. Typing "a" after "1" stores "1a" and then "1A".
      FForm.Controls.SetText(Edit->objectName().toStdString(), Value.toUpper().toStdString());
    });
  }
  auto* Radios = new QHBoxLayout;
  Radios->addWidget(AddRadioGroup("MMAccessTypeRadio", "Access Type", {"Memory Map", "Indirect"}, Memory));
  Radios->addWidget(AddRadioGroup("MMDisTypeRadio", "Input / Output Type", {"Decimal", "HEX"}, Memory));
  Grid->addLayout(Radios, 4, 0, 1, 3);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(AddButton("ReadMMButton", Memory, &TSettingsForm::ReadMMButtonClick));
  Buttons->addWidget(AddButton("WriteMMButton", Memory, &TSettingsForm::WriteMMButtonClick));
  Grid->addLayout(Buttons, 5, 0, 1, 3);

  QGroupBox* Export = Section("Export Hex File", "ExportHexGroup", Page, Grid);
  Right->addWidget(Export);
  Grid->addWidget(new QLabel("Device Address (hex) :", Export), 0, 0);
  auto* DutAddress = static_cast<QLineEdit*>(AddEdit("AddressEdit", Export));
  // At most two hex digits.
  DutAddress->setMaxLength(2);
  DutAddress->setMaximumWidth(50);
  // Only hexadecimal digits (and deleting) reach the box.
  DutAddress->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,2}"), DutAddress));
  Grid->addWidget(DutAddress, 0, 1);
  Grid->addWidget(AddRadioGroup("ExportHexTypeRadio", "Export Type", {"Bootloader", "Flash"}, Export), 1, 0, 1, 3);
  Grid->addWidget(AddCheck("CustomHexCheck", Export), 2, 0, 1, 3);
  Grid->addWidget(AddCheck("AppendVerionCheck", Export), 3, 0, 1, 3);
  Grid->addWidget(new QLabel("Settings Version :", Export), 4, 0);
  auto* Version = new QHBoxLayout;
  Version->addWidget(AddSpin("CustSetMajorSpin", 0, kVersionMax, Export));
  Version->addWidget(new QLabel(".", Export));
  Version->addWidget(AddSpin("CustSetMinorSpin", 0, kVersionMax, Export));
  // The two spin boxes share one label, so each gets its own accessible name.
  Control("CustSetMajorSpin")->setAccessibleName("Settings Version major");
  Control("CustSetMinorSpin")->setAccessibleName("Settings Version minor");
  Version->addStretch(1);
  Grid->addLayout(Version, 4, 1, 1, 2);
  Grid->addWidget(new QLabel("Version on chip :", Export), 5, 0);
  auto* Current = new QHBoxLayout;
  // The chip's version is shown in two bound labels whose text is the state's caption.
  Current->addWidget(AddLabel("CustSetMajorLabel", Export));
  Current->addWidget(new QLabel(".", Export));
  Current->addWidget(AddLabel("CustSetMinorLabel", Export));
  Current->addStretch(1);
  Grid->addLayout(Current, 5, 1, 1, 2);
  Grid->addWidget(AddButton("ExportHexButton", Export, &TSettingsForm::ExportHexButtonClick), 6, 0, 1, 3);
  Right->addStretch(1);
  Left->addStretch(1);
  return Page;
}

QWidget* TSettingsWindow::BuildATIPage() {
  QVBoxLayout* Layout = nullptr;
  QWidget* Page = NewPage(Layout);
  auto [Left, Right] = AddColumns(Layout);

  QGridLayout* Grid = nullptr;
  QGroupBox* ATIC = Section("ATI C", "ATICGroup", Page, Grid);
  Left->addWidget(ATIC);
  // The global ATI C mirrors "ATI C (nominal)" of the Channels page.
  Grid->addWidget(new QLabel("ATI C Global (nominal)", ATIC), 0, 0);
  // The spin box and the slider share the range 0 to 31 but are bound under separate controls, and
  // each writes only its own.
  Grid->addWidget(AddSpin("ATICGloSpin", 0, 31, ATIC), 0, 1);
  auto* Slider = new QSlider(Qt::Horizontal, ATIC);
  Slider->setRange(0, 31);
  Slider->setMinimumWidth(kSliderWidth);
  Bind("ATICGloTrack", Slider);
  connect(Slider, &QSlider::valueChanged, this, [this](int Value) { FForm.Controls.SetValue("ATICGloTrack", Value); });
  // Column 4, where AddField puts sliders.
  Grid->addWidget(Slider, 0, 4);
  // The ALP row follows, with its own caption.
  AddFieldByName(Grid, "ATICLPSpin", "ALP");

  Left->addWidget(Section("ATI Target", "ATITargetGroup", Page, Grid));
  AddFieldByName(Grid, "TargTrSpin", "Trackpad");
  AddFieldByName(Grid, "TargLPSpin", "ALP Channel");

  QGroupBox* ReATI = Section("Re-ATI", "ReATIGroup", Page, Grid);
  Right->addWidget(ReATI);
  for (const char* Name : {"LTATrackDtSpin", "LTATrackLPSpin", "LoLimitSpin", "UpLimitSpin", "MaxCountSpin",
                           "ReATITimeSpin", "MinCountSpin"})
    AddFieldByName(Grid, Name);

  QGroupBox* Enable = Section("Re-ATI Enable", "ReATIEnableGroup", Page, Grid);
  Right->addWidget(Enable);
  AddFieldByName(Grid, "ReATIENCheckBox");
  AddFieldByName(Grid, "PMReATIENCheckBox");

  auto* Commands = new QHBoxLayout;
  Commands->addWidget(AddButton("RedoATIButton", Page, &TSettingsForm::RedoATIButtonClick));
  Commands->addWidget(AddButton("ReseedButton", Page, &TSettingsForm::ReseedButtonClick));
  Commands->addWidget(AddButton("AckResetButton", Page, &TSettingsForm::AckResetButtonClick));
  Commands->addStretch(1);
  Left->addLayout(Commands);
  Left->addStretch(1);
  Right->addStretch(1);
  Layout->addStretch(1);
  return Page;
}

QWidget* TSettingsWindow::BuildXYPage() {
  QVBoxLayout* Layout = nullptr;
  QWidget* Page = NewPage(Layout);
  auto* Columns = new QHBoxLayout;
  Layout->addLayout(Columns);
  QGridLayout* Grid = nullptr;
  QGroupBox* XY = Section("XY Settings", "XYGroup", Page, Grid);
  // Only XY fields that have a control and the variant rule All are shown.
  for (const TSettingsField& Field : GroupDescriptor(TSettingsGroup::XY).Fields)
    if (Field.HasControl() && Field.Variant == TVariantRule::All) AddField(Grid, Field, {});
  // The XY section stays top-aligned at its natural width.
  Columns->addWidget(XY, 0, Qt::AlignTop);

  QGroupBox* Drawing = Section("Software Drawing Convention", "DrawingConventionGroup", Page, Grid);
  auto* Note = new QLabel("Note: This is NOT an on-chip setting, this is purely for XY display purposes. X and Y "
                          "values are left unchanged.",
                          Drawing);
  Note->setWordWrap(true);
  Grid->addWidget(Note, 0, 0, 1, 3);
  // The trackpad outline with a check box at each corner and the marker of the chosen origin.
  auto* Pad = new QFrame(Drawing);
  Pad->setObjectName("TrackpadOutline");
  Pad->setFrameShape(QFrame::Box);
  Pad->setLineWidth(2);
  Pad->setFixedSize(220, 150);
  auto* PadGrid = new QGridLayout(Pad);
  const std::pair<const char*, const char*> Corners[] = {
      {"LTCheck", "LTShape"}, {"RTCheck", "RTShape"}, {"LBCheck", "LBShape"}, {"RBCheck", "RBShape"}};
  for (int i = 0; i < 4; ++i) {
    const auto [CheckName, ShapeName] = Corners[i];
    // i maps to the grid cells (0,0), (0,2), (2,0) and (2,2); row 1 and column 1 stretch and push
    // the corners to the outline's edges.
    const int Row = i / 2 * 2, Column = i % 2 * 2;
    auto* Check = new QCheckBox(Pad);
    Bind(CheckName, Check);
    static const char* const kCornerNames[] = {"Origin top left", "Origin top right", "Origin bottom left",
                                               "Origin bottom right"};
    Check->setAccessibleName(kCornerNames[i]);
    const std::string Name = CheckName;
    connect(Check, &QCheckBox::clicked, this, [this, Name](bool Checked) { FForm.Controls.SetChecked(Name, Checked); });
    auto* Shape = new QFrame(Pad);
    Shape->setFixedSize(10, 10);
    Bind(ShapeName, Shape);
    // The marker is always red and is not bound as Coloured, so ShowControl never repaints it.
    SetBackground(*Shape, TRGB{255, 0, 0});
    auto* Cell = new QVBoxLayout;
    Cell->setSpacing(2);
    // Top corners put the marker above the check box and bottom corners put it below, so each
    // marker sits at the outer edge.
    if (Row == 0) {
      Cell->addWidget(Shape, 0, Column == 0 ? Qt::AlignLeft : Qt::AlignRight);
      Cell->addWidget(Check, 0, Column == 0 ? Qt::AlignLeft : Qt::AlignRight);
    } else {
      Cell->addWidget(Check, 0, Column == 0 ? Qt::AlignLeft : Qt::AlignRight);
      Cell->addWidget(Shape, 0, Column == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    PadGrid->addLayout(Cell, Row, Column);
  }
  PadGrid->setRowStretch(1, 1);
  PadGrid->setColumnStretch(1, 1);
  Grid->addWidget(Pad, 1, 0, 1, 3, Qt::AlignHCenter);
  // The width cap makes the note wrap.
  Drawing->setMaximumWidth(320);
  Columns->addWidget(Drawing, 0, Qt::AlignTop);
  Columns->addStretch(1);
  Layout->addStretch(1);
  return Page;
}

QWidget* TSettingsWindow::BuildChannelsPage() {
  QVBoxLayout* Layout = nullptr;
  QWidget* Page = NewPage(Layout);
  // An empty host; SetChannelsPage adds the editor widget later.
  FChannelsHost = new QWidget(Page);
  FChannelsHost->setObjectName("ChannelsPageHost");
  auto* HostLayout = new QVBoxLayout(FChannelsHost);
  HostLayout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FChannelsHost, 1);
  return Page;
}

void TSettingsWindow::SetChannelsPage(QWidget* Editor) {
  // The editor is reparented into the host and laid out there.
  Editor->setParent(FChannelsHost);
  FChannelsHost->layout()->addWidget(Editor);
  // The stack's minimum was fixed in the constructor before the editor existed, so it is widened
  // here to the editor's minimum size plus the Channels page's margins.
  const QMargins Margins = FPages->widget(static_cast<int>(TSettingsPage::Channels))->layout()->contentsMargins();
  const QSize Needed = Editor->minimumSizeHint().grownBy(Margins);
  FPages->setMinimumSize(FPages->minimumSize().expandedTo(Needed));
  NameInputsByTheirLabels(*this);
}

QWidget* TSettingsWindow::BuildEngineeringPage() {
  QVBoxLayout* Layout = nullptr;
  QWidget* Page = NewPage(Layout);
  QWidget* Missed = AddLabel("DataMissLabel", Page);
  auto* MissedLabel = static_cast<QLabel*>(Missed);
  MissedLabel->setStyleSheet("color: white; padding: 4px;");
  MissedLabel->setCursor(Qt::PointingHandCursor);
  // Clicks on the label reach eventFilter.
  MissedLabel->installEventFilter(this);
  // Bound again, now as Coloured. The second Bind replaces the first in FBindings, so ShowControl
  // paints the label's background in the state's colour.
  Bind("DataMissLabel", Missed, true);
  Layout->addWidget(Missed);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(AddButton("ShowSendCommandsButton", Page, &TSettingsForm::ShowSendCommandsButtonClick));
  // Bound with no click handler.
  Buttons->addWidget(AddButton("PowerButton", Page, nullptr));
  Buttons->addStretch(1);
  Layout->addLayout(Buttons);
  Layout->addStretch(1);
  return Page;
}

QWidget* TSettingsWindow::BuildControlPage() {
  QVBoxLayout* Layout = nullptr;
  QWidget* Page = NewPage(Layout);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(AddButton("SuspendButton", Page, &TSettingsForm::SuspendButtonClick));
  Buttons->addWidget(AddButton("SWResetButton", Page, &TSettingsForm::SWResetButtonClick));
  Buttons->addWidget(AddButton("VersionButton", Page, &TSettingsForm::VersionButtonClick));
  Buttons->addWidget(AddButton("CheckBLButton", Page, &TSettingsForm::CheckBLButtonClick));
  Buttons->addStretch(1);
  Layout->addLayout(Buttons);

  auto [Left, Right] = AddColumns(Layout);

  // at throws std::out_of_range if no field has this control name.
  const TSettingsField* ModeField = FieldsByControl().at("ModeRadio");
  auto* Mode = static_cast<TVrlRadioGroup*>(
      AddRadioGroup("ModeRadio", Text(ModeField->Caption), Items(ModeField->Items), Page));
  // Fixed fonts for the mode group's header and its items.
  QFont Header("Tahoma");
  Header.setBold(true);
  Header.setPixelSize(13);
  Mode->SetHeaderFont(Header);
  QFont ItemsFont("Tahoma");
  ItemsFont.setPixelSize(11);
  Mode->SetItemsFont(ItemsFont);
  Left->addWidget(Mode);

  QGridLayout* Grid = nullptr;
  Left->addWidget(Section("Auto Startup", "AutoStartupGroup", Page, Grid));
  AddFieldByName(Grid, "SetupCompleteCheck");
  QGroupBox* Modes = Section("Modes", "ModesGroup", Page, Grid);
  Left->addWidget(Modes);
  AddFieldByName(Grid, "ManualControlCheck");
  // The note goes in a new row under the check box.
  Grid->addWidget(new QLabel("* Enables Mode Selection", Modes), Grid->rowCount(), 0);
  Left->addStretch(1);

  Right->addWidget(Section("Event Mode", "EventModeGroup", Page, Grid));
  for (const char* Name : {"EventModeCheck", "EMGesturesCheck", "EMTrackCheck", "EMAtiCheck", "EMPMPCheck",
                           "EMSnapCheck", "EMTouchCheck", "EMProxCheck", "EMSWInputCheck"})
    AddFieldByName(Grid, Name);
  QGroupBox* Other = Section("Other", "OtherGroup", Page, Grid);
  Right->addWidget(Other);
  AddFieldByName(Grid, "WDTCheck");
  AddFieldByName(Grid, "WakeOnIOCheckBox");
  // The switch input's polarity: one bit, two buttons.
  for (const auto& [Name, Caption, High] :
       {std::tuple{"ActiveLowRadio", "Active Low", false}, std::tuple{"ActiveHighRadio", "Active High", true}}) {
    auto* Radio = new QRadioButton(Caption, Other);
    // Not auto-exclusive: each button's check comes only from its own control state.
    Radio->setAutoExclusive(false);
    Bind(Name, Radio);
    // Either click sets both controls, the clicked one checked and the other unchecked, so exactly
    // one shows checked.
    connect(Radio, &QRadioButton::clicked, this, [this, High] {
      FForm.Controls.SetChecked("ActiveLowRadio", !High);
      FForm.Controls.SetChecked("ActiveHighRadio", High);
    });
    Grid->addWidget(Radio, Grid->rowCount(), 0);
  }
  Right->addStretch(1);
  Layout->addStretch(1);
  return Page;
}

// ---- Showing the control states ---------------------------------------------------------------------

void TSettingsWindow::ShowControl(const std::string& Name) {
  // This name drives the page shown, not a bound widget.
  if (Name == "SettingsPages") return ShowPage();
  const auto It = FBindings.find(Name);
  const TControlState* State = FForm.Controls.Find(Name);
  // Nothing happens unless the name is both bound and has a state.
  if (It == FBindings.end() || !State) return;
  const TControlState& S = *State;
  QWidget* W = It->second.Widget;
  // Signals are blocked so the setters below don't fire the handlers that write back to the
  // controls.
  const QSignalBlocker Blocker(W);
  // Each setter runs only when the value differs. For an edit box this keeps the cursor in place
  // while the user types, since setText would move it to the end.
  if (auto* Label = qobject_cast<QLabel*>(W)) {
    if (Label->text() != Text(S.Caption)) Label->setText(Text(S.Caption));
  } else if (auto* Edit = qobject_cast<QLineEdit*>(W)) {
    if (Edit->text() != Text(S.Caption)) Edit->setText(Text(S.Caption));
  } else if (auto* Button = qobject_cast<QAbstractButton*>(W)) {
    // An empty caption leaves the button's text as it is.
    if (!S.Caption.empty() && Button->text() != Text(S.Caption)) Button->setText(Text(S.Caption));
    // A navigation button is checked by the page shown, not by its state.
    if (Button->isCheckable() && !Button->property(kNavigationProperty).toBool() && Button->isChecked() != S.Checked)
      Button->setChecked(S.Checked);
  } else if (auto* Spin = qobject_cast<QSpinBox*>(W)) {
    if (Spin->value() != S.Value) Spin->setValue(S.Value);
  } else if (auto* Slider = qobject_cast<QSlider*>(W)) {
    // A maximum of 0 or less in the state leaves the slider's range as built.
    if (S.Max > 0 && Slider->maximum() != S.Max) Slider->setMaximum(S.Max);
    if (Slider->value() != S.Value) Slider->setValue(S.Value);
  } else if (auto* Combo = qobject_cast<QComboBox*>(W)) {
    // The recent-file list is refreshed before the index is set, so the index refers to the
    // current items.
    if (Name == "SettingsFileCombo") FillRecentCombo();
    if (Combo->currentIndex() != S.Value) Combo->setCurrentIndex(S.Value);
  } else if (auto* Radio = qobject_cast<TVrlRadioGroup*>(W)) {
    if (Radio->ItemIndex() != S.Value) Radio->SetItemIndex(S.Value);
  }
  // Only bindings made with Coloured take the state's colour as their background.
  if (It->second.Coloured) SetBackground(*W, S.Color);
  if (W->isEnabled() != S.Enabled) W->setEnabled(S.Enabled);
  const QString Tip = S.ShowHint ? Text(S.Hint) : QString();
  if (W->toolTip() != Tip) W->setToolTip(Tip);
  // isHidden equal to Visible means the two disagree, so visibility changes only then.
  if (W->isHidden() == S.Visible) W->setVisible(S.Visible);
}

void TSettingsWindow::ShowAllControls() {
  // All bindings first, then the stack and the navigation for the active page.
  for (const auto& [Name, Binding] : FBindings) ShowControl(Name);
  ShowPage();
}

void TSettingsWindow::ShowPage() {
  const int Index = FForm.FActivePage;
  FPages->setCurrentIndex(Index);
  // Checking the navigation button lets the exclusive group uncheck the previous one; if the page
  // has no bound button, the page is still shown.
  if (auto* Nav = qobject_cast<QAbstractButton*>(Control(SettingsPages()[Index].NavButton))) Nav->setChecked(true);
}

void TSettingsWindow::FillRecentCombo() {
  auto* Combo = qobject_cast<QComboBox*>(Control("SettingsFileCombo"));
  if (!Combo) return;
  QStringList Names;
  for (const std::string& Name : FForm.RecentSettingsListNames) Names << Text(Name);
  QStringList Shown;
  // Rebuilds only when the item texts differ from the recent names.
  for (int i = 0; i < Combo->count(); ++i) Shown << Combo->itemText(i);
  if (Shown == Names) return;
  // Signals stay blocked while the list is cleared and refilled; ShowControl sets the index
  // afterwards.
  const QSignalBlocker Blocker(Combo);
  Combo->clear();
  Combo->addItems(Names);
}

void TSettingsWindow::ChooseFile() {
  // A cancelled dialog returns no path and changes nothing.
  if (const std::optional<std::string> Path = FServices.ChooseOpenFile(TFileDialog{.Filter = "IniFiles (*.ini)"}))
    FForm.SettingsFileChosen(*Path);
}

// ---- ISettingsFormHost ----------------------------------------------------------------------------

TWindowPlacement TSettingsWindow::Placement() const { return TWindowPlacement{x(), y(), width(), height(), isMaximized()}; }

void TSettingsWindow::MoveTo(int Left, int Top) { move(Left, Top); }

void TSettingsWindow::Maximize() { setWindowState(windowState() | Qt::WindowMaximized); }

// True when some screen covers the point.
bool TSettingsWindow::MonitorContains(int X, int Y) const { return QGuiApplication::screenAt(QPoint(X, Y)) != nullptr; }

// Handles pending events except user input, so no clicks or keys are processed during the call.
void TSettingsWindow::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void TSettingsWindow::BringToFront() {
  raise();
  activateWindow();
}

// ---- Events ---------------------------------------------------------------------------------------

void TSettingsWindow::showEvent(QShowEvent* Event) {
  // The form runs its show handler before the base class shows the window.
  FForm.FormShow();
  QDialog::showEvent(Event);
}

// Esc, the Close button and the title bar's close all end here (a dialog's close rejects it):
// pending changes may be applied first, and the placement is kept.
void TSettingsWindow::reject() {
  // CloseQuery runs before Close, and both run before the base class hides the dialog.
  FForm.FormCloseQuery();
  FForm.FormClose();
  QDialog::reject();
}

// Enter in a box ends the typing there; it presses a button only when the button has the focus.
void TSettingsWindow::keyPressEvent(QKeyEvent* Event) {
  const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  if (!Enter) return QDialog::keyPressEvent(Event);
  // Only a button that has the focus is clicked.
  if (auto* Button = qobject_cast<QAbstractButton*>(focusWidget())) Button->click();
  // Accepted so that QDialog does not press its default button on Enter.
  Event->accept();
}


void TSettingsWindow::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::ActivationChange) {
    // The form hears of both gaining and losing activation.
    if (isActiveWindow())
      FForm.FormActivate();
    else
      FForm.FormDeactivate();
  }
  QDialog::changeEvent(Event);
}

// The memory-map boxes' key filter and the click on "Some Data Missed".
bool TSettingsWindow::eventFilter(QObject* Watched, QEvent* Event) {
  // Releasing the mouse on the data-missed label calls the form and consumes the event.
  if (Event->type() == QEvent::MouseButtonRelease && Watched == Control("DataMissLabel")) {
    FForm.DataMissLabelClick();
    return true;
  }
  if (Event->type() == QEvent::KeyPress) {
    const auto& Key = static_cast<const QKeyEvent&>(*Event);
    const QString Typed = Key.text();
    // Only single printable characters are filtered; Backspace, Delete and the cursor keys pass.
    if (Typed.size() == 1 && Typed[0].isPrint()) {
      const bool Data = Watched == Control("MMDataEdit");
      const char C = Typed[0].toLatin1();
      // Item 1 of the output-type radio group is HEX; in that case the form decides through
      // HexKeyPress.
      const bool Hex = FForm.ControlValue("MMDisTypeRadio") == 1;
      // In decimal mode only digits pass, plus a comma in the data box, so a comma typed in the
      // address box is dropped.
      const bool Passes = Hex ? FForm.HexKeyPress(C, Data) : (C >= '0' && C <= '9') || (Data && C == ',');
      // Returning true drops the key before the edit box sees it.
      if (!Passes) return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}
