/*
 * Gives Qt the accessibility objects for LocationListView. Qt asks list_factory() for the view's
 * interface and gets a ListInterface, which makes a RowInterface the first time a row is asked for
 * and finds it again through rows_. Text, position, selection and focus are not stored: each query
 * reads them from the view, its model and its selection model. Row interfaces live in Qt's cache
 * under an id, so the list has to delete them when rows come or go and when it is destroyed
 * itself.
 */
#include "ui/main/list_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

#include "ui/main/list_view.h"

namespace chronomap {

namespace {

// One row. It holds no QObject, so the list keeps it in Qt's cache by id.
class RowInterface : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The index is persistent and follows its record: if a place is inserted above row 3, this
    // interface reports row 4 from then on. ListInterface::child() has to allow for that.
    RowInterface(LocationListView* view, const QModelIndex& index) : view_(view), index_(index) {}

    // Qt's cache can outlast what a row describes. The QPointer turns null when the view is
    // destroyed, and the index turns invalid when its row is removed or the model is reset.
    bool isValid() const override { return !view_.isNull() && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    // A list inside a window normally has no native window of its own, so the handle is taken from
    // the nearest ancestor that has one.
    QWindow* window() const override {
        if (view_.isNull()) return nullptr;
        const QWidget* native = view_->nativeParentWidget();
        return native != nullptr ? native->windowHandle() : nullptr;
    }

    // Qt caches one interface per object, so this is the same ListInterface each time;
    // indexOfChild() compares pointers and relies on it. Once the view is gone the query gets null
    // and answers null.
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) {
            // LocationListModel has no accessible text before its Local record is loaded; the
            // plain name is read then.
            const QString spoken = index_.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? index_.data(Qt::DisplayRole).toString() : spoken;
        }
        if (t == QAccessible::Description) return index_.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        // visualRect() is in viewport coordinates and is not clipped: a row scrolled out of sight
        // lies outside the viewport, which is how state() recognises it.
        const QRect inside = view_->visualRect(index_);
        return QRect(view_->viewport()->mapToGlobal(inside.topLeft()), inside.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // Both rectangles are in screen coordinates. With a viewport 200 pixels high at y 100,
        // covering 100 to 299, a row at y 310 does not intersect it and is reported invisible.
        const QRect shown(view_->viewport()->mapToGlobal(QPoint(0, 0)), view_->viewport()->size());
        s.invisible = !view_->isVisible() || !shown.intersects(rect());
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        // The current row is where the list's focus is, not the window's.
        s.focused = view_->hasFocus() && view_->currentIndex() == index_;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The caller gets a bare void*, so the cast to the second base must be made here: that
        // base has a different address from the object's own.
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        return isValid() && view_->selectionModel() != nullptr &&
               view_->selectionModel()->isSelected(index_);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return index_.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<LocationListView> view_;
    QPersistentModelIndex index_;
};

// The list: a widget whose children are its rows, one column of them.
class ListInterface : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListInterface(LocationListView* view) : QAccessibleWidget(view, QAccessible::List) {}
    // Qt's cache holds the rows apart from the list, so they are deleted along with it.
    ~ListInterface() override { forget_rows(); }

    int childCount() const override { return rowCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= rowCount()) return nullptr;
        // Qt reports rows that come and go only while a reader listens: a row
        // kept from before is taken only while it still stands at index.
        if (const QAccessible::Id id = rows_.take(index)) {
            // take() has already removed the entry, so a row that fails the test below leaves
            // nothing behind in rows_. Suppose row 2 was kept and a place was then inserted at 0
            // unreported: the kept interface now says 3, so it is deleted and a new one is made
            // for 2.
            QAccessibleInterface* kept = QAccessible::accessibleInterface(id);
            if (kept != nullptr && kept->isValid() && kept->tableCellInterface() != nullptr &&
                kept->tableCellInterface()->rowIndex() == index) {
                rows_.insert(index, id);
                return kept;
            }
            QAccessible::deleteAccessibleInterface(id);
        }
        auto* row = new RowInterface(view(), view()->model()->index(index, 0));
        // Registering hands the interface to Qt's cache; from here on it is deleted by id.
        rows_.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || child->parent() != this) return -1;
        const QAccessibleTableCellInterface* cell =
            const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        return cell != nullptr ? cell->rowIndex() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // A point below the last row has no valid index and gives null.
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!view()->hasFocus() || !view()->currentIndex().isValid()) return nullptr;
        return child(view()->currentIndex().row());
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt finds the table functions through this cast; other types go to QAccessibleWidget,
        // which would not know of the table.
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* cellAt(int row, int column) const override {
        return column == 0 ? child(row) : nullptr;
    }
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return view()->model() != nullptr ? 1 : 0; }
    // Without a model the count is 0, so child() returns before it touches the model.
    int rowCount() const override {
        return view()->model() != nullptr ? view()->model()->rowCount() : 0;
    }
    int selectedCellCount() const override { return selectedRowCount(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) cells.append(child(row));
        return cells;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> selected;
        if (view()->selectionModel() == nullptr) return selected;
        for (const QModelIndex& index : view()->selectionModel()->selectedRows())
            selected.append(index.row());
        return selected;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return view()->selectionModel() != nullptr && view()->selectionModel()->isRowSelected(row, {});
    }
    bool selectRow(int row) override {
        // select_row() clears the selection for a row out of range, so such a request is refused
        // first and the selection stays.
        if (row < 0 || row >= rowCount()) return false;
        view()->select_row(row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    // A list box keeps its selection: a reader cannot take it away.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    // Qt calls this for table model events, among them the one LocationListView::dataChanged()
    // sends for several rows. That one is DataChanged, so a minute tick keeps the row interfaces.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // New text is read from the model; rows that come or go renumber the rest.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) forget_rows();
    }

private:
    // The cast holds because list_factory() builds this class for a LocationListView only.
    LocationListView* view() const { return static_cast<LocationListView*>(widget()); }
    void forget_rows() {
        for (const QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

    // Row number when last asked for, to id. Ids rather than pointers, because looking up an id
    // that is no longer registered gives null. Mutable because child() is const yet fills it.
    mutable QHash<int, QAccessible::Id> rows_;
};

QAccessibleInterface* list_factory(const QString& class_name, QObject* object) {
    // Qt also offers the names of base classes; null leaves those to other factories.
    if (class_name != QLatin1String(LocationListView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<LocationListView*>(object);
    return view != nullptr ? new ListInterface(view) : nullptr;
}

}  // namespace

void install_list_accessible() {
    // The static is initialised on the first call only, so further lists do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(list_factory);
        return true;
    }();
    (void)installed;
}

}  // namespace chronomap
