/*
 * Builds the updater window at fixed geometry and mirrors a TUpdaterClass into it. SetUpdater
 * hooks the updater's OnChanged to Redraw. Redraw rebuilds the row widgets only when the set of
 * row objects changed, then copies each row's colour, label, progress and button state onto its
 * widgets. Nothing is acted on here: row buttons, Download All, the check boxes and the "..." menu
 * call into the updater or its host, and the result comes back through OnChanged. "Hide in
 * background" and Escape only minimise the window; a real close tells the updater through
 * DialogClosed.
 */
#include "update/ui/WebUpdaterDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#include "common/Forms.h"
#include "update/WebUpdaterUnit.h"

namespace {

constexpr int kClientWidth = 660;
constexpr int kClientHeight = 377;
constexpr TRGB kBackground{188, 188, 188};
constexpr TRGB kSilver{192, 192, 192};
constexpr TRGB kBlack{0, 0, 0};
constexpr TRGB kProgressErrorColor{220, 0, 0};
constexpr int kRowLeft = 3;
constexpr int kRowWidth = 637;
constexpr int kRowHeight = 35;
constexpr const char* kOnlyMainCaption = "Only show if an update is available for the KTP8XX-R200.";

QColor ColorOf(const TRGB& Value) { return QColor(Value.R, Value.G, Value.B); }

// The palette colour only shows because auto-fill is switched on; without it a plain QWidget or
// QFrame would not paint its own background.
void Fill(QWidget& Widget, const TRGB& Value) {
  QPalette Palette = Widget.palette();
  Palette.setColor(QPalette::Window, ColorOf(Value));
  Widget.setPalette(Palette);
  Widget.setAutoFillBackground(true);
}

QString Text(const std::string& Value) { return QString::fromStdString(Value); }

}  // namespace

TWebUpdaterWindow::TWebUpdaterWindow(QWidget* Parent) : QDialog(Parent) {
  const TFormInfo& Info = FormInfo(TFormId::WebUpdaterDialog);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);
  // A window of its own on the task bar, with the system menu and the minimise button only.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);
  Fill(*this, kBackground);
  // The default opener hands the folder to the desktop; OpenFolder is public and can be replaced,
  // for instance by tests.
  OpenFolder = [](const std::string& Folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(Text(Folder))); };

  FScrollBox = new QScrollArea(this);
  FScrollBox->setObjectName("ScrollBox1");
  FScrollBox->setGeometry(7, 8, 646, 301);
  FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FRowsArea = new QWidget;
  FRowsArea->setObjectName("RowsArea");
  Fill(*FRowsArea, kRowWhite);
  FScrollBox->setWidget(FRowsArea);
  // The viewport is filled as well, so the space below the last row stays white rather than
  // showing the window's grey.
  Fill(*FScrollBox->viewport(), kRowWhite);

  auto* HeadPanel = new QFrame(FRowsArea);
  HeadPanel->setObjectName("HeadPanel");
  HeadPanel->setGeometry(kHeadPanelTop, kHeadPanelTop, 629, kHeadPanelHeight);
  auto* Heading = new QLabel("Available Updates", HeadPanel);
  Heading->setObjectName("Label1");
  QFont HeadingFont = Heading->font();
  HeadingFont.setPixelSize(16);
  HeadingFont.setBold(true);
  HeadingFont.setUnderline(true);
  Heading->setFont(HeadingFont);
  Heading->setAlignment(Qt::AlignCenter);
  Heading->setGeometry(0, 0, 629, kHeadPanelHeight);

  FOnlyMainCheck = new QCheckBox(kOnlyMainCaption, this);
  FOnlyMainCheck->setObjectName("OnlyMainCheck");
  FOnlyMainCheck->move(11, 319);
  FOnlyMainCheck->adjustSize();
  FDontShowCheck = new QCheckBox("Don't show updates on startup", this);
  FDontShowCheck->setObjectName("DontShowCheck");
  FDontShowCheck->move(11, 352);
  FDontShowCheck->adjustSize();
  // After forwarding the click, ShowOptions reads the options back from the host, so the box shows
  // what was stored and not just the click.
  connect(FOnlyMainCheck, &QCheckBox::clicked, this, [this](bool Checked) {
    if (FUpdater) FUpdater->SetOnlyMain(Checked);
    ShowOptions();
  });
  connect(FDontShowCheck, &QCheckBox::clicked, this, [this](bool Checked) {
    if (FUpdater) FUpdater->SetDontShow(Checked);
    ShowOptions();
  });

  FDownloadAllButton = new QPushButton("Download All", this);
  FDownloadAllButton->setObjectName("DownloadAllButton");
  FDownloadAllButton->setGeometry(537, 315, 113, 25);
  FDownloadAllButton->setAutoDefault(false);
  connect(FDownloadAllButton, &QPushButton::clicked, this, [this] {
    if (FUpdater) FUpdater->DownloadAllButtonClick();
  });
  FCancelBtn = new QPushButton("Hide in background", this);
  FCancelBtn->setObjectName("CancelBtn");
  FCancelBtn->setGeometry(537, 348, 113, 25);
  FCancelBtn->setAutoDefault(false);
  connect(FCancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName("PopupMenu1");
  // Both actions act on FItemIndex, which ItemOptionsClick sets before the menu pops up.
  FDescriptionAction = FPopupMenu->addAction("Description", this, [this] { ShowDescription(FItemIndex); });
  FDescriptionAction->setObjectName("ChangeLog1");
  FShowInFolderAction = FPopupMenu->addAction("Open File Location", this, [this] { OpenFileLocation(FItemIndex); });
  FShowInFolderAction->setObjectName("Showinfolder1");

  // With no updater attached yet, this shows no rows, disables Download All and disables both
  // check boxes.
  Redraw();
}

// Detaching clears the updater's OnChanged, so a later change does not call Redraw on a destroyed
// window.
TWebUpdaterWindow::~TWebUpdaterWindow() { SetUpdater(nullptr); }

void TWebUpdaterWindow::SetUpdater(TUpdaterClass* Updater) {
  // OnChanged holds a single callback, so the previous updater must drop its hook to this window
  // before the new one takes it.
  if (FUpdater) FUpdater->OnChanged = nullptr;
  FUpdater = Updater;
  if (FUpdater) FUpdater->OnChanged = [this] { Redraw(); };
  Redraw();
}

TWebUpdaterWindow::TRowWidgets TWebUpdaterWindow::Row(int Index) const {
  const auto It = FRows.find(Index);
  return It == FRows.end() ? TRowWidgets{} : It->second;
}

void TWebUpdaterWindow::Redraw() {
  RebuildRows();
  if (FUpdater)
    for (auto& [Index, Widgets] : FRows) ShowRow(*FUpdater->UpdateItems[Index], Widgets);
  // The flag is the one the updater computes in UpdateDownloadAll: a download is available and no
  // row is busy.
  FDownloadAllButton->setEnabled(FUpdater && FUpdater->DownloadAllEnabled);
  ShowOptions();
}

// The row widgets are made again only when the updater's set of rows changed; otherwise the rows
// keep their widgets (and the "..." menu its row) while their state is redrawn.
void TWebUpdaterWindow::RebuildRows() {
  // Entries are compared by index and by object address. A row replaced by a new object at the
  // same index therefore forces a rebuild, while state changes alone do not.
  std::map<int, const TUpdateItemClass*> Items;
  if (FUpdater)
    for (std::size_t i = 0; i < FUpdater->UpdateItems.size(); ++i)
      if (FUpdater->UpdateItems[i]) Items[static_cast<int>(i)] = FUpdater->UpdateItems[i].get();
  if (Items == FRowItems) return;
  // A row's button may be the one whose click led here: its panel goes once the click is over.
  for (auto& [Index, Widgets] : FRows) {
    Widgets.Panel->hide();
    // The deletion waits for the event loop, so a button whose click led here outlives its own
    // click handler.
    Widgets.Panel->deleteLater();
  }
  FRows.clear();
  FRowItems = Items;
  // Rows start below the heading panel, at 3 + 35 = 38.
  int Bottom = kHeadPanelTop + kHeadPanelHeight;
  for (const auto& [Index, Item] : Items) {
    TRowWidgets Widgets;
    Widgets.Panel = new QFrame(FRowsArea);
    Widgets.Panel->setObjectName(QString("ItemPanel%1").arg(Index));
    Widgets.Panel->setFrameShape(QFrame::Panel);
    Widgets.Panel->setFrameShadow(QFrame::Plain);
    // The vertical position comes from the updater's FPosition; it is not computed here.
    Widgets.Panel->setGeometry(kRowLeft, Item->FPosition, kRowWidth, kRowHeight);
    Widgets.Label = new QLabel(Widgets.Panel);
    Widgets.Label->setTextFormat(Qt::PlainText);  // the name and version come from the server
    QFont LabelFont = Widgets.Label->font();
    LabelFont.setPixelSize(11);
    LabelFont.setBold(true);
    Widgets.Label->setFont(LabelFont);
    Widgets.Label->setGeometry(8, 8, 273, 16);
    // Three 2-pixel-wide frames act as separators between the label, progress bar, button and
    // "..." button.
    const int ShapeLefts[3] = {292, 456, 588};
    for (int s = 0; s < 3; ++s) {
      Widgets.Shapes[s] = new QFrame(Widgets.Panel);
      Widgets.Shapes[s]->setGeometry(ShapeLefts[s], 2, 2, 27);
    }
    Widgets.Progress = new QProgressBar(Widgets.Panel);
    Widgets.Progress->setRange(0, 100);
    Widgets.Progress->setTextVisible(false);
    Widgets.Progress->setGeometry(302, 7, 146, 17);
    Widgets.Button = new QPushButton(Widgets.Panel);
    Widgets.Button->setGeometry(470, 5, 108, 21);
    Widgets.Button->setAutoDefault(false);
    Widgets.OptionsButton = new QToolButton(Widgets.Panel);
    Widgets.OptionsButton->setText("...");
    Widgets.OptionsButton->setGeometry(600, 5, 24, 21);
    // Index = Index copies the structured binding, which a lambda cannot capture directly in
    // C++17.
    connect(Widgets.Button, &QPushButton::clicked, this, [this, Index = Index] {
      // The click may end in a question box during which the rows change; the row is looked up again.
      if (FUpdater && Index < static_cast<int>(FUpdater->UpdateItems.size()) && FUpdater->UpdateItems[Index])
        FUpdater->UpdateItems[Index]->ItemButtonClick();
    });
    connect(Widgets.OptionsButton, &QToolButton::clicked, this, [this, Index = Index] { ItemOptionsClick(Index); });
    Widgets.Panel->show();
    // For example, a single row at FPosition 41 gives Bottom = 41 + 35 = 76, and the area becomes
    // 3 + 637 + 3 = 643 wide and 79 tall.
    Bottom = std::max(Bottom, Item->FPosition + kRowHeight);
    FRows[Index] = Widgets;
  }
  FRowsArea->resize(kRowLeft + kRowWidth + kRowLeft, Bottom + kRowSpacing);
}

void TWebUpdaterWindow::ShowRow(const TUpdateItemClass& Item, TRowWidgets& Row) {
  Fill(*Row.Panel, Item.PanelColor);
  Row.Label->setText(Text(Item.LabelText()));
  QPalette LabelPalette = Row.Label->palette();
  LabelPalette.setColor(QPalette::WindowText, Item.LabelGreyed ? ColorOf(kSilver) : ColorOf(kBlack));
  Row.Label->setPalette(LabelPalette);
  // The separators follow the label: silver when the row is greyed, black otherwise.
  for (QFrame* Shape : Row.Shapes) Fill(*Shape, Item.LabelGreyed ? kSilver : kBlack);
  Row.Progress->setValue(Item.Progress);
  Row.Progress->setEnabled(Item.ProgressEnabled);
  // Each redraw starts from the style's standard palette, so a row whose error was cleared gets
  // its normal highlight back.
  QPalette ProgressPalette = Row.Progress->style()->standardPalette();
  if (Item.ProgressError) ProgressPalette.setColor(QPalette::Highlight, ColorOf(kProgressErrorColor));
  Row.Progress->setPalette(ProgressPalette);
  // The error state is also exposed as the dynamic property "error".
  Row.Progress->setProperty("error", Item.ProgressError);
  Row.Button->setText(Text(Item.ButtonCaption));
  Row.Button->setEnabled(Item.ButtonEnabled);
  Row.OptionsButton->setEnabled(Item.OptionsEnabled);
}

void TWebUpdaterWindow::ShowOptions() {
  const bool Attached = FUpdater != nullptr;
  FOnlyMainCheck->setEnabled(Attached);
  FDontShowCheck->setEnabled(Attached);
  // When detached, both boxes stay disabled and keep whatever check marks they last had.
  if (!Attached) return;
  const TUpdateOptions Options = FUpdater->Host().Options();
  FOnlyMainCheck->setChecked(Options.OnlyMainProgram);
  FDontShowCheck->setChecked(Options.DontShow);
}

// This records which row the menu's actions apply to. "Description" is always enabled, while "Open
// File Location" is enabled only for an install-only row, whose FLink holds the installer's path.
void TWebUpdaterWindow::ItemOptionsClick(int Index, bool Popup) {
  FItemIndex = Index;
  const auto It = FRowItems.find(Index);
  // The index must be one of the rows shown, and the row object must still exist, before its flag
  // is read.
  const bool InstallOnly = FUpdater && It != FRowItems.end() && FUpdater->UpdateItems[Index] &&
                           FUpdater->UpdateItems[Index]->FInstallOnly;
  FShowInFolderAction->setEnabled(InstallOnly);
  if (Popup) FPopupMenu->popup(QCursor::pos());
}

void TWebUpdaterWindow::ShowDescription(int Index) {
  if (!FUpdater) return;
  // The box is shown through the updater's IPrompt, with the text that DescriptionText gives for
  // the record.
  FUpdater->Prompt().MessageDlg(FUpdater->DescriptionText(Index), TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
}

void TWebUpdaterWindow::OpenFileLocation(int Index) {
  if (!FUpdater || !OpenFolder) return;
  const std::string Installer = FUpdater->FileLocation(Index);
  // An empty path opens nothing. Otherwise the installer's folder is opened: /tmp/upd/setup.run
  // opens /tmp/upd.
  if (Installer.empty()) return;
  OpenFolder(std::filesystem::path(Installer).parent_path().string());
}

// "Hide in background": the window goes to the task bar; it is not closed.
void TWebUpdaterWindow::CancelBtnClick() { showMinimized(); }

void TWebUpdaterWindow::keyPressEvent(QKeyEvent* Event) {
  // Escape minimises the window instead of the QDialog default, which would reject and hide it.
  if (Event->key() == Qt::Key_Escape) {
    CancelBtnClick();
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TWebUpdaterWindow::closeEvent(QCloseEvent* Event) {
  // The updater is told of a real close so that, unless downloading, it can clear the rows' error
  // marks.
  if (FUpdater) FUpdater->DialogClosed();
  QDialog::closeEvent(Event);
}

// With more rows than fit, the window grows by the scroll bar so that the rows keep their width.
void TWebUpdaterWindow::showEvent(QShowEvent* Event) {
  // The rows are redrawn first so that the area's height is current before it is compared with the
  // viewport.
  Redraw();
  // For example, with a style reporting a 16-pixel scroll bar and rows taller than the viewport,
  // the window becomes 676 wide and the scroll box 662.
  const int Extra = FScrollBox->verticalScrollBar()->isVisible() ||
                            FRowsArea->height() > FScrollBox->viewport()->height()
                        ? style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                        : 0;
  setFixedSize(kClientWidth + Extra, kClientHeight);
  // The base width of 646 matches the scroll box geometry set in the constructor.
  FScrollBox->resize(646 + Extra, 301);
  QDialog::showEvent(Event);
}
