// Draws a location row: the name column cut at N, then the clock text.
#pragma once

#include <QAbstractItemDelegate>
#include <QColor>
#include <QFont>

namespace chronomap {

// The time column's shade while a plan is shown, by DayPart: each keeps
// black text above 4.5:1.
[[nodiscard]] QColor day_part_shade(int day_part);

class RowDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    RowDelegate(QFont name_font, QFont time_font, int row_height, int name_column,
                QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    QFont name_font_;
    QFont time_font_;
    int row_height_;
    int name_column_;
};

}  // namespace chronomap
