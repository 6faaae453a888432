// The Qt face of the location list: one row per record, in list order. Every
// change of the list goes through here, so views, their selection models and
// screen readers follow it by Qt's own signals.
#pragma once

#include <functional>

#include <QAbstractListModel>

#include "list/location_list.h"
#include "store/files.h"
#include "zone/alloc.h"
#include "zone/clock.h"
#include "zone/location.h"

namespace chronomap {

class LocationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ClockTextRole = Qt::UserRole + 1,  // QString: the row's clock text
    };

    // local is the window's Local record, which may still be null while the
    // files are being read.
    LocationListModel(LocationList& list, const RecordPtr& local, const Settings& settings,
                      QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    [[nodiscard]] const LocationList& list() const { return list_; }

    // Files the record in order; its row, or -1 when the list cannot grow
    // (the record is then freed).
    int add(RecordPtr record);
    // Removes a row and frees its record; false when there is no such row.
    bool remove(int row);
    // After the row's record was edited in place: a row whose name now
    // belongs elsewhere moves there, any other is only redrawn. Returns the
    // row it has now (-1 when there is no such row).
    int record_changed(int row);
    // Every row's clock text is made from this reading, so that all of them
    // and the window's lines show one minute.
    [[nodiscard]] const ClockReading& shown_at() const { return shown_at_; }
    // A new minute: the rows show now.
    void show_time(const ClockReading& now);
    // Every row's clock text moved on: the Local record or the hour format
    // changed.
    void clock_texts_changed();
    // fill changes the list wholesale (loading); the views see the result.
    void reset(const std::function<void()>& fill);

private:
    LocationList& list_;
    const RecordPtr& local_;
    const Settings& settings_;
    ClockReading shown_at_;
};

}  // namespace chronomap
