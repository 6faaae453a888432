#include "ui/main/list_model.h"

#include <QTextDocument>

#include "platform/text.h"
#include "ui/main/row_text.h"
#include "zone/alloc.h"
#include "zone/clock_text.h"

namespace chronomap {

namespace {

// What depends on the time of day.
const QList<int> kClockRoles{LocationListModel::ClockTextRole, Qt::ToolTipRole,
                             Qt::AccessibleTextRole};
const QList<int> kRecordRoles{Qt::DisplayRole, LocationListModel::ClockTextRole,
                              Qt::ToolTipRole, Qt::AccessibleTextRole};

}  // namespace

LocationListModel::LocationListModel(QObject* parent)
    : QAbstractListModel(parent), shown_at_(read_clock()) {}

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
        clock_text(*record, *local_, settings_.use_24_hour, shown_at_, text, sizeof text);
        return platform::from_8bit(text, sizeof text);
    }
    case Qt::ToolTipRole:
        if (local_ == nullptr) return {};
        // Shown as typed: a name like "<b>" must not turn the tip into markup.
        return Qt::convertFromPlainText(
            QString::fromStdString(row_tooltip(*record, *local_, shown_at_)), Qt::WhiteSpaceNoWrap);
    case Qt::AccessibleTextRole:
        if (local_ == nullptr) return {};
        return QString::fromStdString(
            row_accessible_text(*record, *local_, settings_.use_24_hour, shown_at_));
    default:
        return {};
    }
}

int LocationListModel::add(const Location& record) {
    RecordPtr owned = allocate_record();
    // Room first: once the views are told of a row, it must come.
    if (owned == nullptr || !list_.make_room_for_one()) return -1;
    *owned = record;
    const int row = list_.insert_position(*owned);
    beginInsertRows(QModelIndex(), row, row);
    const int added = list_.add(std::move(owned));
    endInsertRows();
    Q_ASSERT(added == row);
    return added;
}

int LocationListModel::replace(int row, const Location& record) {
    Location* stored = list_.record(row);
    if (stored == nullptr) return -1;
    // Whole, so the bytes behind the name's NUL go with it.
    *stored = record;
    const int target = list_.sorted_position(row);
    if (target != row) {
        // Qt counts the destination before the row is taken out.
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), target > row ? target + 1 : target);
        list_.resort(row);
        endMoveRows();
    }
    const QModelIndex changed = index(target);
    emit dataChanged(changed, changed, kRecordRoles);
    return target;
}

bool LocationListModel::remove(int row) {
    if (row < 0 || row >= list_.count()) return false;
    beginRemoveRows(QModelIndex(), row, row);
    const bool removed = list_.remove(row);
    endRemoveRows();
    return removed;
}

void LocationListModel::set_local(const Location& local) {
    // Loading always leaves a Local record, so there is one to write over.
    Q_ASSERT(local_ != nullptr);
    *local_ = local;
    clock_texts_changed();
}

void LocationListModel::set_settings(const Settings& settings) {
    settings_ = settings;
    clock_texts_changed();
}

void LocationListModel::show_time(const ClockReading& now) {
    shown_at_ = now;
    clock_texts_changed();
}

void LocationListModel::clock_texts_changed() {
    if (list_.count() == 0) return;
    emit dataChanged(index(0), index(list_.count() - 1), kClockRoles);
}

void LocationListModel::reset(const Fill& fill) {
    beginResetModel();
    fill(list_, settings_, local_);
    endResetModel();
}

}  // namespace chronomap
