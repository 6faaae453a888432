#include "ui/main/row_delegate.h"

#include <QPainter>
#include <QPixmap>
#include <QPen>
#include <QStyle>

#include "ui/main/list_model.h"

namespace chronomap {

RowDelegate::RowDelegate(const QFont& name_font, const QFont& time_font, int row_height,
                         int name_column, QObject* parent)
    : QAbstractItemDelegate(parent),
      name_font_(name_font),
      time_font_(time_font),
      row_height_(row_height),
      name_column_(name_column) {}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The width is what a list box is told; rows span the list's width anyway.
    return QSize(100, row_height_);
}

namespace {

QColor background(const QStyleOptionViewItem& option) {
    // A list box shows its selection in the same colours with or without focus.
    const bool selected = option.state & QStyle::State_Selected;
    return option.palette.color(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base);
}

QColor foreground(const QStyleOptionViewItem& option) {
    const bool selected = option.state & QStyle::State_Selected;
    return option.palette.color(QPalette::Active,
                                selected ? QPalette::HighlightedText : QPalette::Text);
}

}  // namespace

QPixmap RowDelegate::compose(const QStyleOptionViewItem& option, const QModelIndex& index,
                             qreal device_pixel_ratio) const {
    const int width = option.rect.width();
    const int height = option.rect.height();
    QPixmap row(QSize(width, height) * device_pixel_ratio);
    row.setDevicePixelRatio(device_pixel_ratio);

    QPainter p(&row);
    p.setPen(foreground(option));

    const QRect name_rect(0, 0, name_column_, height);
    p.fillRect(name_rect, background(option));
    // A cut name stops a little short of the column, so its last letters never
    // run into a 24-hour time that starts right at the column edge.
    const int gap = name_column_ > height ? height / 4 : 0;
    p.setClipRect(QRect(0, 0, name_column_ - gap, height));
    p.setFont(name_font_);
    p.drawText(QRect(2, 0, width, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               index.data(Qt::DisplayRole).toString());

    const QRect time_rect(name_column_, 0, width - name_column_, height);
    p.setClipRect(time_rect);
    p.fillRect(time_rect, background(option));
    p.setFont(time_font_);
    p.drawText(time_rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               index.data(LocationListModel::ClockTextRole).toString());
    p.end();
    return row;
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    if (option.rect.width() <= 0 || option.rect.height() <= 0) return;
    painter->drawPixmap(option.rect.topLeft(),
                        compose(option, index, painter->device()->devicePixelRatioF()));
    if (option.state & QStyle::State_HasFocus) {
        // The classic dotted frame on the row's edge, in the text colour, so
        // gaining or losing the focus changes nothing inside the row.
        painter->save();
        QPen dots(foreground(option), 0, Qt::CustomDashLine);
        dots.setDashPattern({1, 1});
        painter->setPen(dots);
        painter->setBrush(Qt::NoBrush);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

}  // namespace chronomap
