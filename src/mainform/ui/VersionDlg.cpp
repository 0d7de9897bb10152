/*
 * Builds the version dialog: a bold, centred name label, four read-only fields captioned from
 * kEdits, and an OK button that accepts the dialog. Each widget shows the Caption of the
 * TControlStates entry under its object name. The constructor fills them all once, then subscribes
 * so that each later change to a state rewrites that widget's text.
 */
#include "mainform/ui/VersionDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "common/Forms.h"
#include "common/MainControls.h"

namespace {

// Object name and row caption of each field; both constructor loops walk this table, so a new
// entry gets its field and its first fill.
constexpr std::array<std::pair<const char*, const char*>, 4> kEdits{{
    {MainCtl::ProdNumEdit, "Product Number :"},
    {MainCtl::ProjNumEdit, "Project Number :"},
    {MainCtl::MajorVerEdit, "Major Version :"},
    {MainCtl::MinorVerEdit, "Minor Version :"},
}};

}  // namespace

TVersionWindow::TVersionWindow(TControlStates& Controls, QWidget* Parent)
    : QDialog(Parent), FControls(Controls), FNameLabel(new QLabel(this)), FOKBtn(new QPushButton("OK", this)) {
  const TFormInfo& Info = FormInfo(TFormId::VersionDlg);
  setObjectName(Info.Instance);
  setWindowTitle(Info.Caption);

  FNameLabel->setObjectName(MainCtl::NameLabel);
  FNameLabel->setAlignment(Qt::AlignCenter);
  QFont Bold = FNameLabel->font();
  Bold.setBold(true);
  FNameLabel->setFont(Bold);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FNameLabel);
  auto* Fields = new QFormLayout;
  for (const auto& [Name, Caption] : kEdits) {
    auto* Edit = new QLineEdit(this);
    Edit->setObjectName(Name);
    Edit->setReadOnly(true);
    Fields->addRow(Caption, Edit);
  }
  Layout->addLayout(Fields);
  FOKBtn->setObjectName("OKBtn");
  FOKBtn->setDefault(true);
  Layout->addWidget(FOKBtn, 0, Qt::AlignHCenter);
  // The dialog takes the layout's size hint as a fixed size and cannot be resized.
  Layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(FOKBtn, &QPushButton::clicked, this, &QDialog::accept);

  // The widgets are filled here because the subscription below only reports later changes.
  ShowControl(MainCtl::NameLabel);
  for (const auto& [Name, Caption] : kEdits) ShowControl(Name);
  FControlsSubscription = FControls.Subscribe([this](const std::string& Name) { ShowControl(Name); });
}

TVersionWindow::~TVersionWindow() = default;

QLineEdit* TVersionWindow::Edit(const std::string& Name) const {
  // The edits are created with this dialog as parent, so a direct-child search by object name
  // finds them; the label is not a QLineEdit and never matches.
  return findChild<QLineEdit*>(QString::fromStdString(Name), Qt::FindDirectChildrenOnly);
}

// Names other than the label and the four edits change nothing.
void TVersionWindow::ShowControl(const std::string& Name) {
  const QString Text = QString::fromStdString(FControls[Name].Caption);
  if (Name == MainCtl::NameLabel)
    FNameLabel->setText(Text);
  else if (QLineEdit* Field = Edit(Name))
    Field->setText(Text);
}
