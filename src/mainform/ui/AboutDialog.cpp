/*
 * Builds the fixed-size About dialog: a picture, an info label, a site label and a
 * check-for-updates button, all placed at fixed coordinates. Captions, and the button's visibility
 * and enabled state, come from the form's AboutControls. ShowControl applies them once in the
 * constructor and again for each name the subscription reports. An event filter on the picture and
 * the site label opens the vendor site on a mouse release and switches the site label's hover
 * style. The dialog centres itself on the primary screen each time it is shown.
 */
#include "mainform/ui/AboutDialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "common/MainControls.h"
#include "mainform/MainUnit.h"

namespace {

// Client size that the child geometries below are laid out against.
constexpr int kClientWidth = 335;
constexpr int kClientHeight = 230;

}  // namespace

// The picture lives in the resources of the window library, which the linker keeps only when
// something names them (and the registration must not sit in a namespace).
static void InitResources() { Q_INIT_RESOURCE(MainFormResources); }

TAboutWindow::TAboutWindow(TMainForm& Form, QWidget* Parent)
    : QDialog(Parent), FForm(Form), FImage1(new QLabel(this)), FInfoLabel(new QLabel(this)), FSiteLabel(new QLabel(this)),
      FCheckUpdateButton(new QPushButton(this)) {
  InitResources();
  const TFormInfo& Info = FormInfo(TFormId::AboutDialog);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);
  setFixedSize(kClientWidth, kClientHeight);

  FImage1->setObjectName("Image1");
  FImage1->setPixmap(QPixmap(":/MainVRL"));
  FImage1->setGeometry(16, 16, 96, 96);
  FImage1->setToolTip(kVendorSite);
  FImage1->setCursor(Qt::PointingHandCursor);
  FImage1->installEventFilter(this);

  FInfoLabel->setObjectName(MainCtl::InfoLabel);
  // Fills from x 128 to 12 pixels short of the right edge: 335 - 128 - 12 = 195 wide.
  FInfoLabel->setGeometry(128, 16, kClientWidth - 128 - 12, 96);
  FInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FInfoLabel->setWordWrap(true);

  FSiteLabel->setObjectName(MainCtl::SiteLabel);
  // Spans the client width less 16-pixel margins: 335 - 32 = 303 wide.
  FSiteLabel->setGeometry(16, 128, kClientWidth - 32, 24);
  FSiteLabel->setAlignment(Qt::AlignCenter);
  FSiteLabel->setCursor(Qt::PointingHandCursor);
  FSiteLabel->setAttribute(Qt::WA_Hover);
  FSiteLabel->installEventFilter(this);
  // Starts in the non-hover style, before any Enter event has arrived.
  SetSiteHover(false);

  FCheckUpdateButton->setObjectName(MainCtl::CheckUpdateButton);
  // Centres the 160-wide button: (335 - 160) / 2 = 87.
  FCheckUpdateButton->setGeometry((kClientWidth - 160) / 2, 172, 160, 30);
  connect(FCheckUpdateButton, &QPushButton::clicked, this, [this] { FForm.WebUpdates.CheckForUpdates(); });

  // Applies the current states at once, so the dialog does not wait for a reported change.
  for (const char* Name : {MainCtl::InfoLabel, MainCtl::SiteLabel, MainCtl::CheckUpdateButton}) ShowControl(Name);
  FControlsSubscription = FForm.AboutControls.Subscribe([this](const std::string& Name) { ShowControl(Name); });
}

TAboutWindow::~TAboutWindow() = default;

void TAboutWindow::ShowControl(const std::string& Name) {
  const TControlState& State = FForm.AboutControls[Name];
  const QString Caption = QString::fromStdString(State.Caption);
  // A name that matches none of the three controls changes nothing.
  if (Name == MainCtl::InfoLabel) FInfoLabel->setText(Caption);
  if (Name == MainCtl::SiteLabel) FSiteLabel->setText(Caption);
  if (Name == MainCtl::CheckUpdateButton) {
    FCheckUpdateButton->setText(Caption);
    // Only the button takes the Visible and Enabled flags; the labels use the caption alone.
    FCheckUpdateButton->setVisible(State.Visible);
    FCheckUpdateButton->setEnabled(State.Enabled);
  }
}

// Blue, bold and underlined under the mouse; bold in the window-text colour otherwise.
void TAboutWindow::SetSiteHover(bool Hover) {
  QFont Font = FSiteLabel->font();
  Font.setBold(true);
  Font.setUnderline(Hover);
  FSiteLabel->setFont(Font);
  QPalette Palette = FSiteLabel->palette();
  // The non-hover colour is read from the dialog's own palette, so leaving restores the dialog's
  // text colour.
  Palette.setColor(QPalette::WindowText, Hover ? QColor(Qt::blue) : palette().color(QPalette::WindowText));
  FSiteLabel->setPalette(Palette);
}

bool TAboutWindow::eventFilter(QObject* Watched, QEvent* Event) {
  // Hover changes are not consumed; the event still reaches the default filter below.
  if (Watched == FSiteLabel && (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave))
    SetSiteHover(Event->type() == QEvent::Enter);
  if ((Watched == FSiteLabel || Watched == FImage1) && Event->type() == QEvent::MouseButtonRelease) {
    FForm.OpenVendorSite();
    // Returning true stops the release from being handled further.
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

void TAboutWindow::showEvent(QShowEvent* Event) {
  // With no primary screen the dialog stays where it is.
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(Event);
}
