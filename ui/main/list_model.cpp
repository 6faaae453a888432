#include "ui/main/list_model.h"

#include <QTextDocument>

#include "platform/text.h"
#include "ui/main/row_text.h"
#include "zone/clock_text.h"

namespace chronomap {

LocationListModel::LocationListModel(LocationList& list, Location* const& local,
                                     const Settings& settings, QObject* parent)
    : QAbstractListModel(parent), list_(list), local_(local), settings_(settings) {}

int LocationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.count();
}

QVariant LocationListModel::data(const QModelIndex& index, int role) const {
    const Location* record = index.isValid() ? list_.at(index.row()) : nullptr;
    if (record == nullptr) return {};
    switch (role) {
    case Qt::DisplayRole:
        return platform::from_8bit(record->name, kNameSize);
    case ClockTextRole: {
        if (local_ == nullptr) return QString();
        char text[kClockTextSize];
        clock_text(*record, *local_, settings_.use_24_hour, text, sizeof text);
        return platform::from_8bit(text, sizeof text);
    }
    case Qt::ToolTipRole:
        if (local_ == nullptr) return {};
        // Shown as typed: a name like "<b>" must not turn the tip into markup.
        return Qt::convertFromPlainText(QString::fromStdString(row_tooltip(*record, *local_)),
                                        Qt::WhiteSpaceNoWrap);
    case Qt::AccessibleTextRole:
        if (local_ == nullptr) return {};
        return QString::fromStdString(
            row_accessible_text(*record, *local_, settings_.use_24_hour));
    default:
        return {};
    }
}

int LocationListModel::add(Location* record) {
    // The list files a record after the names equal to it; tell the views that row.
    int row = 0;
    while (row < list_.count() && compare_names(*list_.at(row), *record) <= 0) ++row;
    beginInsertRows(QModelIndex(), row, row);
    const int at = list_.add(record);
    endInsertRows();
    if (at != row) {
        beginResetModel();
        endResetModel();
    }
    return at;
}

int LocationListModel::remove(int index) {
    if (index < 0 || index >= list_.count()) return list_.remove(index);
    beginRemoveRows(QModelIndex(), index, index);
    const int left = list_.remove(index);
    endRemoveRows();
    return left;
}

int LocationListModel::resort(int index) {
    beginResetModel();
    const int at = list_.resort(index);
    endResetModel();
    return at;
}

void LocationListModel::clear() {
    beginResetModel();
    list_.clear();
    endResetModel();
}

void LocationListModel::refill(const std::function<void()>& fill) {
    beginResetModel();
    fill();
    endResetModel();
}

}  // namespace chronomap
