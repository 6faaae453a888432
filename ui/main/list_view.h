// The location list's view: a list box's behaviour on a QListView. Its
// selection model is where the selection lives.
#pragma once

#include <QListView>

namespace chronomap {

class LocationListView : public QListView {
    Q_OBJECT
public:
    explicit LocationListView(QWidget* parent = nullptr);

    // The selected row, or -1 for none.
    [[nodiscard]] int selected_row() const;
    // Selects row and scrolls it into view; a row out of range selects nothing.
    void select_row(int row);

    // Typed letters do not search the list; the type-ahead box does that.
    void keyboardSearch(const QString& search) override;

    // While the list is empty it shows, and tells screen readers, how to begin.
    static constexpr const char* kEmptyHint = "Edit > Add (Ctrl+A) adds a place";
    void setModel(QAbstractItemModel* model) override;

signals:
    // The Delete key, pressed in the list; in the type-ahead box it deletes text.
    void delete_pressed();

protected:
    // Rows are all one height, so new data never moves one: the row, or for
    // several rows the whole list, is only drawn again, and screen readers are
    // told. (QListView would lay every row out anew even for one row.)
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Rows are drawn in the active colours whether the window is active or
    // not, so (un)activating it leaves them as they are: not drawn again.
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // A list box always keeps a selection while it holds items: nothing may
    // deselect or toggle the selected row, nor select "nothing" by clicking
    // below the last row.
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;

private:
    [[nodiscard]] bool empty() const { return model() == nullptr || model()->rowCount() == 0; }
    void update_hint();
};

}  // namespace chronomap
