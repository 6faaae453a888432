// The location list's view: a list box's behaviour on a QListView.
#pragma once

#include <QListView>

namespace chronomap {

class LocationListView : public QListView {
    Q_OBJECT
public:
    explicit LocationListView(QWidget* parent = nullptr);

    // Typed letters do not search the list; the type-ahead box does that.
    void keyboardSearch(const QString& search) override;

signals:
    // The Delete key, pressed in the list; in the type-ahead box it deletes text.
    void delete_pressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

    // A list box always keeps a selection while it holds items: nothing may
    // deselect or toggle the selected row, nor select "nothing" by clicking
    // below the last row.
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;
};

}  // namespace chronomap
