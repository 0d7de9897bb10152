/*
 * Shows a TVrlListBox in a QListView through a model that mirrors the list's items and a delegate
 * that paints them. The widget listens to the list and replays each change on the model's copy,
 * wrapped in Qt's begin and end notifications. After that it may scroll to a new item, or repaint
 * when the style changes. The delegate reads the list's current style each time it paints, so a
 * style change needs only a repaint and no model update.
 */
#include "common/ui/VrlListBoxWidget.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// The item type reaches the delegate as an int under this custom role.
constexpr int kTypeRole = Qt::UserRole;
constexpr int kExtentMargin = 5;

QColor ToQColor(const TVrlColor& Color) { return QColor(Color.R, Color.G, Color.B); }

int TextExtent(const QFontMetrics& Metrics, const QString& Text) {
  return Metrics.horizontalAdvance(Text) + kExtentMargin;
}

}  // namespace

// The list's items as the view sees them. It keeps its own copy so that the view is told about
// each change before and after it happens, as Qt's views require.
class TVrlListModel : public QAbstractListModel {
public:
  TVrlListModel(const TVrlListBox& List, QObject* Parent) : QAbstractListModel(Parent) {
    for (int Index = 0; Index < List.Count(); ++Index) FItems.push_back(List.Items(Index));
  }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
    // Only the root has rows, which keeps the model flat.
    return Parent.isValid() ? 0 : static_cast<int>(FItems.size());
  }

  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid() || Index.row() >= rowCount()) return {};
    const TVrlListItem& Item = FItems[static_cast<std::size_t>(Index.row())];
    if (Role == Qt::DisplayRole) return QString::fromStdString(Item.Text);
    if (Role == kTypeRole) return static_cast<int>(Item.Type);
    return {};
  }

  // This works because the list reports after it has changed. On Added the list already holds the
  // new item at Change.Index, and an AutoClear trim arrives as Deleted at 0 before the Added, so
  // both copies keep the same length.
  void Follow(const TVrlListBox& List, const TVrlListChange& Change) {
    switch (Change.Kind) {
      case TVrlListChangeKind::Added:
        beginInsertRows(QModelIndex(), Change.Index, Change.Index);
        FItems.insert(FItems.begin() + Change.Index, List.Items(Change.Index));
        endInsertRows();
        break;
      case TVrlListChangeKind::Deleted:
        beginRemoveRows(QModelIndex(), Change.Index, Change.Index);
        FItems.erase(FItems.begin() + Change.Index);
        endRemoveRows();
        break;
      case TVrlListChangeKind::Cleared:
        // A single reset covers any number of removed items.
        beginResetModel();
        FItems.clear();
        endResetModel();
        break;
      case TVrlListChangeKind::Styled:
        break;
    }
  }

private:
  std::vector<TVrlListItem> FItems;
};

namespace {

// Paints an item in the colours of its type, or of the selection or the mouse over it.
class TVrlItemDelegate : public QStyledItemDelegate {
public:
  explicit TVrlItemDelegate(TVrlListBoxWidget& View) : QStyledItemDelegate(&View), FView(View) {}

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const TVrlListBoxStyle& Style = FView.List().Style();
    const bool IsError = Index.data(kTypeRole).toInt() == static_cast<int>(TVrlItemType::aError);
    Painter->save();
    Painter->fillRect(Option.rect, ToQColor(BackgroundColor(Style, IsError, Option.state)));
    Painter->setFont(FView.font());
    // The text colour depends only on the type, while the background may be replaced by the
    // selection or hover colour.
    Painter->setPen(ToQColor(IsError ? Style.ErrorTextColor : Style.InfoTextColor));
    Painter->drawText(Option.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      Index.data(Qt::DisplayRole).toString());
    Painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
    // Every row is ItemHeight tall whatever the font, and its width is the text's advance plus 5
    // pixels.
    return {TextExtent(FView.fontMetrics(), Index.data(Qt::DisplayRole).toString()), FView.ItemHeight()};
  }

private:
  static TVrlColor BackgroundColor(const TVrlListBoxStyle& Style, bool IsError, QStyle::State State) {
    // Selection wins over hover, and hover shows only when MouseHighlight is on.
    if (State.testFlag(QStyle::State_Selected)) return Style.SelectedColor;
    if (Style.MouseHighlight && State.testFlag(QStyle::State_MouseOver)) return Style.MouseOverColor;
    return IsError ? Style.ErrorBackgroundColor : Style.InfoBackgroundColor;
  }

  TVrlListBoxWidget& FView;
};

}  // namespace

TVrlListBoxWidget::TVrlListBoxWidget(TVrlListBox& List, QWidget* Parent)
    : QListView(Parent), FList(List), FModel(new TVrlListModel(List, this)) {
  setModel(FModel);
  setItemDelegate(new TVrlItemDelegate(*this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Mouse tracking and WA_Hover make the view flag the item under the cursor with State_MouseOver,
  // which the hover colour needs.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  FListenerId = FList.AddListener([this](const TVrlListChange& Change) { ListChanged(Change); });
}

// Unregistering stops the list from calling ListChanged on a destroyed widget.
TVrlListBoxWidget::~TVrlListBoxWidget() { FList.RemoveListener(FListenerId); }

void TVrlListBoxWidget::SetItemHeight(int Value) {
  FItemHeight = Value;
  // Lays the items out again so that the delegate is asked for its size hints again, now with the
  // new height.
  doItemsLayout();
}

int TVrlListBoxWidget::HorizontalExtent() const {
  int Widest = 0;
  // A widest text of 120 pixels gives 125; an empty model leaves 0.
  for (int Row = 0; Row < FModel->rowCount(); ++Row)
    Widest = std::max(Widest, TextExtent(fontMetrics(), FModel->index(Row).data(Qt::DisplayRole).toString()));
  return Widest;
}

void TVrlListBoxWidget::ListChanged(const TVrlListChange& Change) {
  FModel->Follow(FList, Change);
  // The index is taken after Follow has inserted the row, so the row exists.
  if (Change.Kind == TVrlListChangeKind::Added && FList.AutoScroll()) scrollTo(FModel->index(Change.Index));
  if (Change.Kind == TVrlListChangeKind::Styled) viewport()->update();
}
