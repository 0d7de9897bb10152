/*
 * Builds the widgets of the main window's right-hand side and connects each user action either to
 * a TMainForm handler or to a stored control state. Each builder registers its named widgets
 * through Add into FNamed, and registers each radio group whose value is a single control into
 * FGroups. The main window reads both lists once the constructor returns and binds them to the
 * control states. One event filter does two jobs: a wrapped check box's caption label passes its
 * clicks to the box and follows the box's enabled state, and a double click on any registered part
 * of a touch point panel asks for that point's colour. Place puts ButtonPanel and the four panels,
 * which share one rectangle, at the layout's places.
 */
#include "mainform/ui/ControlPanels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "common/MainControls.h"

namespace {

constexpr int kSpacing = 4;
constexpr int kTitlePointSize = 11;

// The view is read as UTF-8 with an explicit length, so it need not end in a null character.
QString Text(std::string_view Value) { return QString::fromUtf8(Value.data(), static_cast<qsizetype>(Value.size())); }

// Format must take exactly one int, e.g. ("XY%dPanel", 3) gives "XY3Panel"; snprintf cuts anything
// longer than 31 characters and still ends the buffer with a null.
std::string Numbered(const char* Format, int Number) {
  char Name[32];
  std::snprintf(Name, sizeof Name, Format, Number);
  return Name;
}

// Name may be empty: BuildTouchPointPanel passes {} and names the frame through Add afterwards.
QFrame* Frame(const QString& Name, QWidget* Parent) {
  auto* Panel = new QFrame(Parent);
  Panel->setObjectName(Name);
  Panel->setFrameShape(QFrame::StyledPanel);
  return Panel;
}

// Panel headings pass kTitlePointSize + 2, i.e. 13 points, and group headings take the default of
// 11.
QLabel* Title(const QString& Caption, QWidget* Parent, int PointSize = kTitlePointSize) {
  auto* Label = new QLabel(Caption, Parent);
  QFont Font = Label->font();
  Font.setBold(true);
  Font.setPointSize(PointSize);
  Label->setFont(Font);
  return Label;
}

// A read-only edit of a value that processing writes.
QLineEdit* ValueEdit(QWidget* Parent) {
  auto* Edit = new QLineEdit(Parent);
  Edit->setReadOnly(true);
  // NoFocus leaves these values out of keyboard focus, so Tab moves only among the controls the
  // user can change.
  Edit->setFocusPolicy(Qt::NoFocus);
  Edit->setMinimumWidth(40);
  return Edit;
}

}  // namespace

// The loop names panel i by kRightPanels[i], so the literal must list the builders in that order.
// Add overwrites the object name each frame got in its builder and appends the panel to FNamed
// after the panel's own children.
TControlPanels::TControlPanels(TMainForm& Form, QWidget* Parent) : QObject(Parent), FForm(Form) {
  FButtonPanel = BuildButtonPanel(Parent);
  FPanels = {BuildClientControlPanel(Parent), BuildControlPanel(Parent), BuildXYPanel(Parent), BuildALPPanel(Parent)};
  for (size_t i = 0; i < FPanels.size(); ++i) Add(std::string(kRightPanels[i]), FPanels[i]);
}

template <typename TWidget>
TWidget* TControlPanels::Add(const std::string& Name, TWidget* Widget, bool Coloured) {
  Widget->setObjectName(QString::fromStdString(Name));
  FNamed.push_back({Name, Widget, Coloured});
  return Widget;
}

// The connection's context is this, so Click stops running once the panels object is destroyed.
void TControlPanels::AddButton(const std::string& Name, QWidget* Parent, QLayout* Layout, std::function<void()> Click) {
  auto* Button = Add(Name, new QPushButton(Parent));
  Layout->addWidget(Button);
  connect(Button, &QPushButton::clicked, this, std::move(Click));
}

// The window's state takes the user's tick; the logic's reaction to the box follows.
void TControlPanels::AddCheck(const std::string& Name, QWidget* Parent, QLayout* Layout) {
  auto* Check = Add(Name, new QCheckBox(Parent));
  Layout->addWidget(Check);
  // Name is copied into the lambda so it outlives the caller's string. Only clicked is used: it
  // fires on user clicks and click(), not on setChecked, so the main window showing a state never
  // writes it back.
  connect(Check, &QCheckBox::clicked, this, [this, Name](bool Checked) { FForm.Controls.SetChecked(Name, Checked); });
}

// The box itself gets no text; ShowControl finds the label through kCaptionLabelProperty and
// writes the caption there instead. The label takes stretch 1 in the row, so it wraps within the
// panel's width.
void TControlPanels::AddWrappedCheck(const std::string& Name, QWidget* Parent, QBoxLayout* Layout) {
  auto* Row = new QHBoxLayout;
  AddCheck(Name, Parent, Row);
  // AddCheck has just appended the box, so the last entry of FNamed is that box.
  QWidget* Check = FNamed.back().Widget;
  auto* Caption = new QLabel(Parent);
  Caption->setWordWrap(true);
  Caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  Check->setProperty(kCaptionLabelProperty, QVariant::fromValue(Caption));
  Caption->setBuddy(Check);  // the box is announced by its caption
  Row->addWidget(Caption, 1);
  Layout->addLayout(Row);
  // eventFilter makes a release on the caption click the box, and makes an EnabledChange on the
  // box copy its state to the caption.
  Caption->installEventFilter(this);
  Check->installEventFilter(this);
  FCaptionClicks.emplace_back(Caption, qobject_cast<QAbstractButton*>(Check));
}

// Each SidePanels() entry gets one checkable tool button named by its SpeedButton, and its click
// passes that entry's panel. The buttons are in no exclusive group; their checked state comes from
// their control states.
QWidget* TControlPanels::BuildButtonPanel(QWidget* Parent) {
  auto* Panel = Add("ButtonPanel", new QWidget(Parent));
  auto* Layout = new QHBoxLayout(Panel);
  Layout->setContentsMargins(0, 0, 0, 0);
  for (const TSidePanelInfo& Side : SidePanels()) {
    auto* Button = Add(std::string(Side.SpeedButton), new QToolButton(Panel));
    Button->setCheckable(true);
    Button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Layout->addWidget(Button);
    const TSidePanel Pressed = Side.Panel;
    connect(Button, &QToolButton::clicked, this, [this, Pressed] { FForm.DisplayOptions.ControlSpeedButtonClick(Pressed); });
  }
  return Panel;
}

// Presets() is walked twice: the 2D presets come first, followed by Ind2DCheck and the wrapped
// TouchStrengthCheck. The 3D presets follow, then the Reset view and Custom setup buttons.
QWidget* TControlPanels::BuildClientControlPanel(QWidget* Parent) {
  QFrame* Panel = Frame(MainCtl::ClientControlPanel, Parent);
  auto* Layout = new QVBoxLayout(Panel);
  Layout->setSpacing(kSpacing);
  Layout->addWidget(Title("Presets", Panel, kTitlePointSize + 2));
  // The lambda captures Layout and Panel by reference; it is called only within this function, so
  // both stay valid.
  const auto AddPresets = [&](const char* Heading, bool Display3D) {
    Layout->addSpacing(kSpacing);
    Layout->addWidget(Title(Heading, Panel));
    for (const TPresetSettings& Preset : Presets()) {
      if (Preset.Display3D != Display3D) continue;
      auto* Button = Add(std::string(Preset.Button), new QPushButton(Panel));
      Layout->addWidget(Button);
      const TPreset Chosen = Preset.Preset;
      connect(Button, &QPushButton::clicked, this, [this, Chosen] { FForm.DisplayOptions.SelectPreset(Chosen); });
    }
  };
  AddPresets("2D", false);
  AddCheck(MainCtl::Ind2DCheck, Panel, Layout);
  // The line width is read by the drawing at its next refresh.
  AddWrappedCheck(MainCtl::TouchStrengthCheck, Panel, Layout);
  AddPresets("3D", true);
  Layout->addSpacing(2 * kSpacing);
  AddButton(MainCtl::ResetViewButton, Panel, Layout, [this] { FForm.DisplayOptions.ResetViewButtonClick(); });
  AddButton(MainCtl::CustomSetupButton, Panel, Layout, [this] { FForm.DisplayOptions.CustomSetupButtonClick(); });
  Layout->addStretch(1);
  return Panel;
}

QWidget* TControlPanels::BuildControlPanel(QWidget* Parent) {
  QFrame* Panel = Frame(MainCtl::ControlPanel, Parent);
  auto* Layout = new QVBoxLayout(Panel);
  Layout->setSpacing(kSpacing);
  Layout->addWidget(Title("Custom", Panel, kTitlePointSize + 2));
  Layout->addWidget(BuildTextDispRadio(Panel));
  Layout->addWidget(BuildDis2D3DRadio(Panel));
  Layout->addWidget(BuildDrawingGroup(Panel));
  // Button9 runs the same handler as ResetViewButton on the presets panel.
  AddButton(MainCtl::Button9, Panel, Layout, [this] { FForm.DisplayOptions.ResetViewButtonClick(); });
  AddButton(MainCtl::Button6, Panel, Layout, [this] { FForm.DisplayOptions.Button6Click(); });
  Layout->addStretch(1);
  return Panel;
}

// "Text Display": the item clicked becomes the group's value; the logic's reaction follows.
QWidget* TControlPanels::BuildTextDispRadio(QWidget* Parent) {
  QFrame* Group = Frame(MainCtl::TextDispRadio, Parent);
  auto* Layout = new QVBoxLayout(Group);
  Layout->setSpacing(2);
  Layout->addWidget(Title("Text Display", Group));
  // The button ids are positions in kTextDisplayItems, so control value 0 checks the first item.
  // The radios themselves have no names: the group is bound as a whole through FGroups, and
  // ShowControl checks button(value).
  auto* Items = new QButtonGroup(Group);
  for (int Item = 0; Item < static_cast<int>(kTextDisplayItems.size()); ++Item) {
    auto* Radio = new QRadioButton(Text(kTextDisplayItems[Item]), Group);
    Items->addButton(Radio, Item);
    Layout->addWidget(Radio);
  }
  connect(Items, &QButtonGroup::idClicked, this, [this](int Item) { FForm.Controls.SetValue(MainCtl::TextDispRadio, Item); });
  FGroups.push_back({MainCtl::TextDispRadio, Group, Items});
  return Group;
}

QWidget* TControlPanels::BuildDis2D3DRadio(QWidget* Parent) {
  QFrame* Group = Frame(MainCtl::Dis2D3DRadio, Parent);
  auto* Layout = new QHBoxLayout(Group);
  Layout->addWidget(Title("Display", Group));
  auto* Items = new QButtonGroup(Group);
  // The ids here are kDisplay3DItem and kDisplay2DItem rather than positions, so the value picks
  // its radio whatever the order on screen.
  for (const auto& [Item, Caption] : {std::pair{kDisplay3DItem, "3D"}, std::pair{kDisplay2DItem, "2D"}}) {
    auto* Radio = new QRadioButton(Caption, Group);
    Items->addButton(Radio, Item);
    Layout->addWidget(Radio);
  }
  connect(Items, &QButtonGroup::idClicked, this, [this](int Item) { FForm.Controls.SetValue(MainCtl::Dis2D3DRadio, Item); });
  FGroups.push_back({MainCtl::Dis2D3DRadio, Group, Items});
  return Group;
}

// "Drawing": four radio buttons, each a control of its own, and four check boxes.
QWidget* TControlPanels::BuildDrawingGroup(QWidget* Parent) {
  QFrame* Group = Frame("DrawingGroup", Parent);
  auto* Layout = new QVBoxLayout(Group);
  Layout->setSpacing(2);
  Layout->addWidget(Title("Drawing", Group));
  // The QButtonGroup here only makes the radios exclude each other and is not put in FGroups. The
  // cast makes the radio at index Mode select TDrawMode value Mode, so kDrawModeButtons follows
  // the enum's order.
  auto* Exclusive = new QButtonGroup(Group);
  for (size_t Mode = 0; Mode < kDrawModeButtons.size(); ++Mode) {
    auto* Radio = Add(std::string(kDrawModeButtons[Mode]), new QRadioButton(Group));
    Exclusive->addButton(Radio);
    Layout->addWidget(Radio);
    connect(Radio, &QRadioButton::clicked, this,
            [this, Mode] { FForm.DisplayOptions.SelectDrawMode(static_cast<TDrawMode>(Mode)); });
  }
  AddCheck(MainCtl::DiamondCheck, Group, Layout);
  AddCheck(MainCtl::ActiveAreaCheck, Group, Layout);
  AddCheck(MainCtl::HideChCheck, Group, Layout);
  AddCheck(MainCtl::FullCanvCheck, Group, Layout);
  return Group;
}

QWidget* TControlPanels::BuildXYPanel(QWidget* Parent) {
  QFrame* Panel = Frame(MainCtl::XYPanel, Parent);
  auto* Layout = new QVBoxLayout(Panel);
  Layout->setSpacing(kSpacing);
  Layout->addWidget(Title("Touch Points", Panel, kTitlePointSize + 2));
  // Points are numbered from 1 to kTouchPoints, and each one gets its own sub-panel.
  for (int Point = 1; Point <= kTouchPoints; ++Point) Layout->addWidget(BuildTouchPointPanel(Point, Panel));
  auto* Relative = new QGridLayout;
  Relative->addWidget(new QLabel("Rel X", Panel), 0, 0);
  Relative->addWidget(Add(MainCtl::RelX1Edit, ValueEdit(Panel)), 0, 1);
  Relative->addWidget(new QLabel("Rel Y", Panel), 0, 2);
  Relative->addWidget(Add(MainCtl::RelY1Edit, ValueEdit(Panel)), 0, 3);
  Layout->addLayout(Relative);
  Layout->addStretch(1);
  return Panel;
}

// XY1Panel ... XY5Panel: the point's X, Y, strength and area; a double click anywhere on it
// chooses the point's colour.
QWidget* TControlPanels::BuildTouchPointPanel(int Number, QWidget* Parent) {
  // Coloured is true, so the panel's background shows the point's control colour. Caption is in
  // row 0 across four columns, labels are in row 1 and edits in row 2. For Number 2 the edits are
  // x2Edit, y2Edit, ts2Edit and Area2Edit, with accessible names such as "Touch 2 X".
  auto* Panel = Add(Numbered("XY%dPanel", Number), Frame({}, Parent), true);
  auto* Layout = new QGridLayout(Panel);
  Layout->setContentsMargins(6, 4, 6, 4);
  Layout->setVerticalSpacing(2);
  auto* Caption = new QLabel(QString("Touch %1").arg(Number), Panel);
  QFont Font = Caption->font();
  Font.setBold(true);
  Caption->setFont(Font);
  Layout->addWidget(Caption, 0, 0, 1, 4);
  const std::pair<const char*, const char*> Values[] = {
      {"X", "x%dEdit"}, {"Y", "y%dEdit"}, {"Strength", "ts%dEdit"}, {"Area", "Area%dEdit"}};
  int Column = 0;
  for (const auto& [Label, Name] : Values) {
    auto* Edit = Add(Numbered(Name, Number), ValueEdit(Panel));
    Edit->setAccessibleName(QString("Touch %1 %2").arg(Number).arg(Label));
    Layout->addWidget(new QLabel(Label, Panel), 1, Column);
    Layout->addWidget(Edit, 2, Column++);
    AddDoubleClickTarget(Edit, Number);
  }
  // The panel, its caption and its four edits all answer a double click; the small labels above
  // the edits are not registered.
  AddDoubleClickTarget(Panel, Number);
  AddDoubleClickTarget(Caption, Number);
  return Panel;
}

QWidget* TControlPanels::BuildALPPanel(QWidget* Parent) {
  QFrame* Panel = Frame(MainCtl::ALPPanel, Parent);
  auto* Layout = new QVBoxLayout(Panel);
  Layout->setSpacing(kSpacing);
  Layout->addWidget(Title("ALP Channel", Panel, kTitlePointSize + 2));
  Layout->addWidget(Add(MainCtl::ALPStatusLabel, new QLabel(Panel)));
  AddButton(MainCtl::EnALPButton, Panel, Layout, [this] { FForm.StreamOptions.EnALPButtonClick(); });
  auto* Values = new QGridLayout;
  Values->addWidget(new QLabel("Count", Panel), 0, 0);
  // Only the count edit is Coloured.
  Values->addWidget(Add(MainCtl::ALPCs0Edit, ValueEdit(Panel), true), 0, 1);
  Values->addWidget(new QLabel("LTA", Panel), 1, 0);
  Values->addWidget(Add(MainCtl::ALPLTAs0Edit, ValueEdit(Panel)), 1, 1);
  // Each channel Rx gets a label and an edit at row 2 + Rx, e.g. channel 0 gives ALPCount0Label
  // and ALPCount0Edit at row 2, below the Count and LTA rows.
  for (int Rx = 0; Rx < kALPChannels; ++Rx) {
    Values->addWidget(Add(Numbered("ALPCount%dLabel", Rx), new QLabel(Panel)), 2 + Rx, 0);
    Values->addWidget(Add(Numbered("ALPCount%dEdit", Rx), ValueEdit(Panel)), 2 + Rx, 1);
  }
  Layout->addLayout(Values);
  Layout->addStretch(1);
  return Panel;
}

void TControlPanels::AddDoubleClickTarget(QWidget* Widget, int Point) {
  Widget->installEventFilter(this);
  FDoubleClickTargets.emplace_back(Widget, Point);
}

// Every event of every watched object walks all caption pairs. A caption release clicks the box
// only while it is enabled, and click() emits clicked, so AddCheck's handler stores the tick.
// These two cases never consume the event.
bool TControlPanels::eventFilter(QObject* Watched, QEvent* Event) {
  for (const auto& [Caption, Check] : FCaptionClicks) {
    if (Event->type() == QEvent::MouseButtonRelease && Caption == Watched && Check->isEnabled()) Check->click();
    if (Event->type() == QEvent::EnabledChange && Check == Watched)
      static_cast<QWidget*>(Caption)->setEnabled(Check->isEnabled());
  }
  // The first target that matches gets its point's colour choice, and returning true stops the
  // double click there.
  if (Event->type() == QEvent::MouseButtonDblClick)
    for (const auto& [Target, Point] : FDoubleClickTargets)
      if (Target == Watched) {
        FForm.TouchColours.XYPanelDblClick(Point);
        return true;
      }
  return QObject::eventFilter(Watched, Event);
}

void TControlPanels::Place(const TViewAreaLayout& Layout) {
  const TRect& B = Layout.ButtonPanel;
  const TRect& R = Layout.RightPanels;
  FButtonPanel->setGeometry(B.Left, B.Top, B.Width, B.Height);
  // All four panels get the same rectangle R, so only their visibility decides which one is seen.
  for (QWidget* Panel : FPanels) Panel->setGeometry(R.Left, R.Top, R.Width, R.Height);
}
