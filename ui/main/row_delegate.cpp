#include "ui/main/row_delegate.h"

#include <QPainter>
#include <QPen>
#include <QStyle>

#include "ui/main/list_model.h"
#include "zone/moment.h"

namespace chronomap {

RowDelegate::RowDelegate(QFont name_font, QFont time_font, int row_height, int name_column,
                         QObject* parent)
    : QAbstractItemDelegate(parent),
      name_font_(std::move(name_font)),
      time_font_(std::move(time_font)),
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

QColor day_part_shade(int day_part) {
    switch (static_cast<DayPart>(day_part)) {
        case DayPart::working: return QColor(216, 240, 208);
        case DayPart::fringe: return QColor(246, 226, 179);
        case DayPart::night: return QColor(169, 184, 216);
    }
    return QColor(169, 184, 216);
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const QRect row = option.rect;
    if (row.width() <= 0 || row.height() <= 0) return;
    const int height = row.height();
    const QColor back = background(option);
    const QColor text = foreground(option);

    painter->save();
    painter->setPen(text);
    const QRect name_rect(row.left(), row.top(), name_column_, height);
    painter->fillRect(name_rect, back);
    // A cut name stops a little short of the column, so its last letters never
    // run into a 24-hour time that starts right at the column edge.
    const int gap = name_column_ > height ? height / 4 : 0;
    painter->setClipRect(name_rect.adjusted(0, 0, -gap, 0), Qt::IntersectClip);
    painter->setFont(name_font_);
    painter->drawText(QRect(row.left() + 2, row.top(), row.width(), height),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();

    painter->save();
    // A plan shades the time by the working day; the name keeps the selection.
    const QVariant part = index.data(LocationListModel::DayPartRole);
    painter->setPen(part.isValid() ? QColor(Qt::black) : text);
    const QRect time_rect(row.left() + name_column_, row.top(), row.width() - name_column_, height);
    painter->setClipRect(time_rect, Qt::IntersectClip);
    painter->fillRect(time_rect, part.isValid() ? day_part_shade(part.toInt()) : back);
    painter->setFont(time_font_);
    painter->drawText(time_rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(LocationListModel::ClockTextRole).toString());
    painter->restore();

    if (option.state & QStyle::State_HasFocus) {
        // The classic dotted frame on the row's edge, in the text colour, so
        // gaining or losing the focus changes nothing inside the row.
        painter->save();
        QPen dots(text, 0, Qt::CustomDashLine);
        dots.setDashPattern({1, 1});
        painter->setPen(dots);
        painter->setBrush(Qt::NoBrush);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->drawRect(row.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

}  // namespace chronomap
