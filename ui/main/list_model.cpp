#include "ui/main/list_model.h"

#include <string>
#include <utility>
#include <vector>

#include <QTextDocument>

#include "platform/text.h"
#include "ui/main/row_text.h"
#include "zone/alloc.h"
#include "zone/clock_text.h"
#include "zone/moment.h"
#include "zone/wall_time.h"

namespace chronomap {

namespace {

// What depends on the time of day.
const QList<int> kClockRoles{LocationListModel::ClockTextRole, Qt::ToolTipRole,
                             Qt::AccessibleTextRole, LocationListModel::DayPartRole};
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
        format_clock_text(time_of(*record).place, settings_.use_24_hour, text, sizeof text);
        return platform::from_8bit(text, sizeof text);
    }
    case Qt::ToolTipRole: {
        if (local_ == nullptr) return {};
        std::string tip = row_tooltip(*record, time_of(*record));
        if (places_ != nullptr) tip += "\n" + places_->standing_text(*record);
        // Shown as typed: a name like "<b>" must not turn the tip into markup.
        return Qt::convertFromPlainText(QString::fromStdString(tip), Qt::WhiteSpaceNoWrap);
    }
    case Qt::AccessibleTextRole: {
        if (local_ == nullptr) return {};
        const WallSeconds place = time_of(*record).place;
        std::string text = row_accessible_text(*record, place, settings_.use_24_hour);
        if (showing_plan_) text += std::string(", ") + day_part_words(place);
        return QString::fromStdString(text);
    }
    case DayPartRole:
        if (local_ == nullptr || !showing_plan_) return {};
        return static_cast<int>(day_part(time_of(*record).place));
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
    showing_plan_ = false;
    clock_texts_changed();
}

void LocationListModel::show_plan(const ClockReading& moment) {
    shown_at_ = moment;
    showing_plan_ = true;
    clock_texts_changed();
}

ShownAt LocationListModel::shown_by(const Location& record) const {
    if (places_ == nullptr) return shown_by_record(record, *local_);
    // With exact time the local clock line is the reading itself.
    if (record.is_local != 0) return [](WallSeconds reading) { return reading; };
    const PlaceClocks* places = places_.get();
    const Location local = *local_;
    const tzdb::Standing standing = places->standing_of(record);
    return [places, local, record, standing](WallSeconds reading) {
        return places->at(local, clock_reading_at(reading * 1000)).time_of(record, standing).place;
    };
}

void LocationListModel::classify_all() {
    // All at once, so the fits are kept at once too: the next start, or a
    // chronomap-list run, fits nothing.
    if (places_ == nullptr) return;
    for (int row = 0; row < list_.count(); ++row) (void)places_->standing_of(*list_.at(row));
    if (local_ != nullptr) (void)places_->standing_of(*local_);
    places_->save();
}

PlaceTime LocationListModel::time_of(const Location& record) const {
    if (clocks_) return clocks_->time_of(record, places_->standing_of(record));
    return place_time(record, *local_, shown_at_);
}

void LocationListModel::start_exact_time(std::unique_ptr<PlaceClocks> clocks) {
    std::vector<WallSeconds> before;
    before.reserve(static_cast<std::size_t>(list_.count()));
    for (int row = 0; row < list_.count(); ++row) before.push_back(time_of(*list_.at(row)).place);
    places_ = clocks != nullptr ? std::move(clocks) : std::make_unique<PlaceClocks>();
    places_->start(shown_at_.year);
    classify_all();
    if (local_ == nullptr) return;
    clocks_.emplace(places_->at(*local_, shown_at_));
    // Only rows whose minute moved are drawn again; a tip is read when asked for.
    for (int row = 0; row < list_.count(); ++row) {
        if (time_of(*list_.at(row)).place / 60 == before[static_cast<std::size_t>(row)] / 60) continue;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, kClockRoles);
    }
}

void LocationListModel::local_clock_text(char* buffer, std::size_t size) const {
    if (clocks_) clocks_->local_clock_text(settings_.use_24_hour, buffer, size);
    else chronomap::local_clock_text(*local_, settings_.use_24_hour, shown_at_, buffer, size);
}

void LocationListModel::zone_status_text(char* buffer, std::size_t size) const {
    if (clocks_) clocks_->zone_status_text(buffer, size);
    else chronomap::zone_status_text(*local_, shown_at_, buffer, size);
}

void LocationListModel::clock_texts_changed() {
    // One instant for every row until the next change: the Local record, the
    // reading or the standings.
    if (places_ != nullptr && local_ != nullptr) {
        places_->check(shown_at_.year);
        clocks_.emplace(places_->at(*local_, shown_at_));
    }
    if (list_.count() == 0) return;
    emit dataChanged(index(0), index(list_.count() - 1), kClockRoles);
}

void LocationListModel::reset(const Fill& fill) {
    beginResetModel();
    fill(list_, settings_, local_);
    classify_all();
    if (places_ != nullptr && local_ != nullptr) clocks_.emplace(places_->at(*local_, shown_at_));
    endResetModel();
}

}  // namespace chronomap
