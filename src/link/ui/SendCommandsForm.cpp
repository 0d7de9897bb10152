/*
 * Keeps a list in step with a TSendCommandsLog. The constructor copies the log's existing lines,
 * selects the log's current row and installs itself as the log's OnChange handler, so each later
 * change either appends the newest line or empties the list. Saving and clearing are handed to the
 * log, and a failed save shows an error box. Showing and hiding the window read and store its
 * position through the log. The destructor removes the handler so the log never calls into a
 * destroyed window, and LayOutButtons places list and buttons at construction and after every
 * resize.
 */
#include "link/ui/SendCommandsForm.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHideEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "common/Forms.h"

namespace {

constexpr int kMinWidth = 300;
constexpr int kMinHeight = 200;
constexpr int kMargin = 8;
constexpr int kButtonGap = 5;  // between the list's bottom and the buttons
constexpr int kItemHeight = 14;

}  // namespace

TSendCommandsWindow::TSendCommandsWindow(TSendCommandsLog& Log, QWidget* Parent)
    : QDialog(Parent), FLog(Log), FListBox1(new QListWidget(this)), FButton1(new QPushButton("Save To File", this)),
      FButton2(new QPushButton("Clear", this)), FOKBtn(new QPushButton("Close", this)) {
  const TFormInfo& Info = FormInfo(TFormId::SendCommands);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(640, 360);

  FListBox1->setObjectName("ListBox1");
  QFont Mono("Courier New", 8);
  Mono.setStyleHint(QFont::Monospace);
  FListBox1->setFont(Mono);
  FListBox1->setUniformItemSizes(true);
  // The style sheet fixes every row at 14 pixels, and uniform item sizes let the list take that
  // height from one row.
  FListBox1->setStyleSheet(QString("QListWidget::item { height: %1px; }").arg(kItemHeight));
  for (const std::string& Line : FLog.Lines()) FListBox1->addItem(QString::fromStdString(Line));
  FListBox1->setCurrentRow(FLog.ItemIndex());
  FButton1->setObjectName("Button1");
  FButton2->setObjectName("Button2");
  FOKBtn->setObjectName("OKBtn");
  FOKBtn->setDefault(true);

  connect(FButton1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Clear goes straight to the log, and the list is only emptied when the log reports Cleared back
  // through OnChange.
  connect(FButton2, &QPushButton::clicked, this, [this] { FLog.Button2Click(); });
  connect(FOKBtn, &QPushButton::clicked, this, &QWidget::close);
  // The log holds one handler, so this assignment replaces any handler set before it.
  FLog.OnChange = [this](TSendCommandsChange Change) { Follow(Change); };
  LayOutButtons();
}

TSendCommandsWindow::~TSendCommandsWindow() { FLog.OnChange = nullptr; }

void TSendCommandsWindow::Follow(TSendCommandsChange Change) {
  if (Change == TSendCommandsChange::Cleared) {
    FListBox1->clear();
    return;
  }
  // Any change other than Cleared is taken as exactly one appended line, so only the log's last
  // line is added; the list stays in step only if every addition raises its own notification.
  FListBox1->addItem(QString::fromStdString(FLog.Lines().back()));
  FListBox1->setCurrentRow(FLog.ItemIndex());
}

void TSendCommandsWindow::Button1Click() {
  const QString FileName = QFileDialog::getSaveFileName(this, "Save To File", QString(), "Text files (*.txt);;All files (*)");
  // An empty name means the dialog was cancelled, and nothing is saved.
  if (!FileName.isEmpty()) SaveTo(FileName);
}

void TSendCommandsWindow::SaveTo(const QString& FileName) {
  if (!FLog.Button1Click(FileName.toStdString()))
    QMessageBox::critical(this, windowTitle(), "Unable to save " + FileName);
}

// Centred on the screen at the first show; afterwards where it was when last closed.
void TSendCommandsWindow::showEvent(QShowEvent* Event) {
  int Left = 0, Top = 0;
  // FSetupFormIni marks the first show, and clearing it sends every later show to the branch that
  // restores the stored place.
  if (FLog.FSetupFormIni) {
    FLog.FSetupFormIni = false;
    // Subtracting the window's own centre puts its middle on the middle of the screen's available
    // area; with no primary screen the window stays where Qt placed it.
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
      move(Screen->availableGeometry().center() - rect().center());
  } else if (FLog.FormShow(Left, Top)) {
    move(Left, Top);
  }
  FLog.FFormActivated = true;
  QDialog::showEvent(Event);
}

void TSendCommandsWindow::hideEvent(QHideEvent* Event) {
  // Only hides made by the program, such as close() from the Close button, store the position;
  // hides from the window system, such as minimising, leave the stored place unchanged.
  if (!Event->spontaneous()) FLog.FormClose(x(), y());
  QDialog::hideEvent(Event);
}

void TSendCommandsWindow::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  LayOutButtons();
}

// The list fills the window above the buttons; each button's top is 5 pixels below the list,
// "Save To File" left-aligned with it, "Close" right-aligned, "Clear" centred between them.
void TSendCommandsWindow::LayOutButtons() {
  // All three buttons take the largest of their size hints, so they form a row of equal buttons.
  const QSize Button = FButton1->sizeHint().expandedTo(FOKBtn->sizeHint()).expandedTo(FButton2->sizeHint());
  // For a height of 360 and buttons 30 high: ListBottom = 360 - 8 - 30 - 5 = 317, so the list is
  // 309 high.
  const int ListBottom = height() - kMargin - Button.height() - kButtonGap;
  FListBox1->setGeometry(kMargin, kMargin, width() - 2 * kMargin, ListBottom - kMargin);
  // QRect::bottom() is top + height - 1, hence the + 1: in the example above bottom() is 316 and
  // the buttons start at 322, ending 8 pixels above the window's bottom.
  const int Top = FListBox1->geometry().bottom() + 1 + kButtonGap;
  const int Left = FListBox1->x();
  const int Right = FListBox1->geometry().right() + 1;
  FButton1->setGeometry(Left, Top, Button.width(), Button.height());
  FOKBtn->setGeometry(Right - Button.width(), Top, Button.width(), Button.height());
  const int GapLeft = Left + Button.width();
  const int GapRight = Right - Button.width();
  // For a width of 640 and buttons 100 wide: Left 8, Right 632, Save at 8, Close at 532, and Clear
  // at 108 + (532 - 108 - 100) / 2 = 270.
  FButton2->setGeometry(GapLeft + (GapRight - GapLeft - Button.width()) / 2, Top, Button.width(), Button.height());
}
