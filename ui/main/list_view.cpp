#include "ui/main/list_view.h"

#include <QAccessible>
#include <QKeyEvent>

namespace chronomap {

LocationListView::LocationListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

int LocationListView::selected_row() const {
    // The current row counts only while it is selected: when the selected row
    // is removed, Qt moves the current index on but selects nothing.
    const QItemSelectionModel* selection = selectionModel();
    if (selection == nullptr) return -1;
    const QModelIndex current = selection->currentIndex();
    return current.isValid() && selection->isSelected(current) ? current.row() : -1;
}

void LocationListView::select_row(int row) {
    QItemSelectionModel* selection = selectionModel();
    if (selection == nullptr) return;
    const QModelIndex index = model()->index(row, 0);
    if (index.isValid()) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else {
        selection->clearSelection();
        selection->clearCurrentIndex();
    }
}

void LocationListView::keyboardSearch(const QString&) {}

bool LocationListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        return true;
    return QListView::viewportEvent(event);
}

void LocationListView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                   const QList<int>& roles) {
    if (top_left == bottom_right) {
        QAbstractItemView::dataChanged(top_left, bottom_right, roles);
        return;
    }
    // Qt would gather the rectangle of every changed row, which grows with the
    // list; the list is drawn again whole, as the minute tick always did.
    viewport()->update();
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(top_left.row());
        event.setFirstColumn(top_left.column());
        event.setLastRow(bottom_right.row());
        event.setLastColumn(bottom_right.column());
        QAccessible::updateAccessibility(&event);
    }
#endif
}

void LocationListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        emit delete_pressed();
        return;
    }
    QListView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags LocationListView::selectionCommand(
    const QModelIndex& index, const QEvent* event) const {
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    const auto flags = QListView::selectionCommand(index, event);
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return flags;
}

}  // namespace chronomap
