#pragma once
// The right-hand side of the main window as widgets: ButtonPanel with the speed buttons
// "Control", "XY" and "ALP CH", and the four panels that share one place below it
// (ClientControlPanel with the presets, ControlPanel with the custom options, XYPanel with the
// touch points, ALPPanel with the ALP channel). Every control carries the name TMainForm gives
// it; the main window binds the controls to TMainForm's control states, and the user's actions
// go to TMainForm's handlers from here.

#include <QObject>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "mainform/MainUnit.h"

class QButtonGroup;
class QWidget;

// A control whose caption is too long for its widget shows it in a word-wrapped label instead,
// named by this property (a QLabel*).
inline constexpr const char* kCaptionLabelProperty = "CaptionLabel";

class TControlPanels : public QObject {
  Q_OBJECT

public:
  // Builds the panels as children of Parent (placed by Place).
  TControlPanels(TMainForm& Form, QWidget* Parent);

  struct TNamedWidget {
    std::string Name;
    QWidget* Widget;
    bool Coloured;  // its background shows the control's colour
  };
  // A radio group: its items are checked by the control's value.
  struct TNamedGroup {
    std::string Name;
    QWidget* Widget;
    QButtonGroup* Items;
  };
  const std::vector<TNamedWidget>& Named() const { return FNamed; }
  const std::vector<TNamedGroup>& Groups() const { return FGroups; }

  // ButtonPanel and the four panels to the places of Layout.
  void Place(const TViewAreaLayout& Layout);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QWidget* BuildButtonPanel(QWidget* Parent);
  QWidget* BuildClientControlPanel(QWidget* Parent);
  QWidget* BuildControlPanel(QWidget* Parent);
  QWidget* BuildXYPanel(QWidget* Parent);
  QWidget* BuildALPPanel(QWidget* Parent);
  QWidget* BuildTouchPointPanel(int Number, QWidget* Parent);
  QWidget* BuildTextDispRadio(QWidget* Parent);
  QWidget* BuildDis2D3DRadio(QWidget* Parent);
  QWidget* BuildDrawingGroup(QWidget* Parent);

  // Named widgets of the binding. A button's Click runs the logic; a box only stores the user's
  // tick, and the logic's reaction to it follows.
  template <typename TWidget>
  TWidget* Add(const std::string& Name, TWidget* Widget, bool Coloured = false);
  void AddButton(const std::string& Name, QWidget* Parent, class QLayout* Layout, std::function<void()> Click);
  void AddCheck(const std::string& Name, QWidget* Parent, class QLayout* Layout);
  void AddDoubleClickTarget(QWidget* Widget, int Point);
  void AddWrappedCheck(const std::string& Name, QWidget* Parent, class QBoxLayout* Layout);

  TMainForm& FForm;
  QWidget* FButtonPanel = nullptr;
  std::array<QWidget*, 4> FPanels{};  // in kRightPanels order
  std::vector<TNamedWidget> FNamed;
  std::vector<TNamedGroup> FGroups;
  std::vector<std::pair<QObject*, int>> FDoubleClickTargets;  // touch point 1 to 5 of each
  std::vector<std::pair<QObject*, class QAbstractButton*>> FCaptionClicks;  // a caption label clicks its check box
};
