/*
 * A list view with a single selection that the user can move but not take away. Selection by mouse
 * and keyboard passes through selectionCommand(), which drops whatever would deselect;
 * select_row() works on the selection model directly and can therefore clear it. The model's
 * insert, remove and reset signals drive the hint shown while the list is empty. Changes to
 * several rows repaint the viewport once instead of going through Qt's own handling.
 */
#include "ui/main/list_view.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>

#include "ui/main/list_accessible.h"

namespace chronomap {

LocationListView::LocationListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Done before anyone can ask for this view's interface, since Qt keeps the first one it gets.
    install_list_accessible();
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
        // Moves the current index and the selection together; selected_row() needs both on the
        // same row.
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else {
        selection->clearSelection();
        // The current index goes too, or screen readers would still be given a focused row.
        selection->clearCurrentIndex();
    }
}

void LocationListView::keyboardSearch(const QString&) {}

void LocationListView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    if (model == nullptr) return;
    // Only the first place added and the last one deleted change the hint.
    connect(model, &QAbstractItemModel::rowsInserted, this, &LocationListView::update_hint);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &LocationListView::update_hint);
    connect(model, &QAbstractItemModel::modelReset, this, &LocationListView::update_hint);
    // The model may already hold rows, which no signal will announce.
    update_hint();
}

void LocationListView::update_hint() {
    const QString hint = empty() ? QString::fromLatin1(kEmptyHint) : QString();
    // The description doubles as the record of what is shown. Going from 0 places to 1 changes it
    // and redraws; going from 1 to 2 stops here.
    if (accessibleDescription() == hint) return;
    setAccessibleDescription(hint);
    viewport()->update();
}

void LocationListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!empty()) return;
    QPainter painter(viewport());
    // Grey, yet readable: 60% of the way from the background to the text
    // (on white, #666666: 5.7 to 1).
    const QColor text = palette().color(QPalette::Text);
    const QColor base = palette().color(QPalette::Base);
    // Per channel, from 0 to 1. White background and black text give 0.4 * 1 + 0.6 * 0 = 0.4,
    // which is 102 of 255, or hex 66; black with white text gives 0.6.
    const auto mix = [](float b, float t) { return 0.4f * b + 0.6f * t; };
    painter.setPen(QColor::fromRgbF(mix(base.redF(), text.redF()), mix(base.greenF(), text.greenF()),
                                    mix(base.blueF(), text.blueF())));
    const int margin = fontMetrics().averageCharWidth();
    painter.drawText(viewport()->rect().adjusted(margin, margin / 2, -margin, 0),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromLatin1(kEmptyHint));
}

bool LocationListView::viewportEvent(QEvent* event) {
    // QAbstractItemView would update the viewport on these two; returning true ends their handling
    // before it sees them.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        return true;
    return QListView::viewportEvent(event);
}

void LocationListView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                   const QList<int>& roles) {
    if (top_left == bottom_right) {
        // Calls past QListView on purpose. This redraws the one row and informs screen readers
        // itself, so the event below is not needed here; a minute tick in a list of one place also
        // comes this way.
        QAbstractItemView::dataChanged(top_left, bottom_right, roles);
        return;
    }
    // Qt would gather the rectangle of every changed row, which grows with the
    // list; the list is drawn again whole, as the minute tick always did.
    viewport()->update();
#if QT_CONFIG(accessibility)
    // The base class was skipped, so its event must be sent by hand. For a tick over 40 places it
    // names rows 0 to 39.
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
    // Del on the numeric keypad carries KeypadModifier and counts as the same key. With Shift,
    // Ctrl or Alt held the press goes on to QListView.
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
    // Ctrl+click on the selected row, for example, yields Deselect. Answering NoUpdate leaves the
    // row selected, while an ordinary click's ClearAndSelect passes through.
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return flags;
}

}  // namespace chronomap
