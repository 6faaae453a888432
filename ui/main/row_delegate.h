// Draws a location row: the name column cut at N, then the clock text. Each
// row is composed off screen and put on the list in one call.
#pragma once

#include <QAbstractItemDelegate>
#include <QFont>

namespace chronomap {

class RowDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    // The fonts belong to the main window and outlive the delegate's use of them.
    RowDelegate(const QFont& name_font, const QFont& time_font, int row_height,
                int name_column, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The row without its focus frame, in an off-screen pixmap.
    QPixmap compose(const QStyleOptionViewItem& option, const QModelIndex& index,
                    qreal device_pixel_ratio) const;

    const QFont& name_font_;
    const QFont& time_font_;
    int row_height_;
    int name_column_;
};

}  // namespace chronomap
