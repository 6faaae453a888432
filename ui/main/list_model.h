// The Qt face of the location list: one row per record, in list order.
#pragma once

#include <functional>

#include <QAbstractListModel>

#include "store/files.h"
#include "list/location_list.h"
#include "zone/location.h"

namespace chronomap {

class LocationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ClockTextRole = Qt::UserRole + 1,  // QString: the row's clock text
    };

    // local points at the window's Local record pointer, which may still be
    // null while the files are being read.
    LocationListModel(LocationList& list, Location* const& local, const Settings& settings,
                      QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    LocationList& list() { return list_; }

    // The list's operations, with the views told. Each returns what the
    // list's own operation returns.
    int add(Location* record);
    int remove(int index);
    int resort(int index);
    void clear();
    // fill changes the list directly (loading); the views see the result.
    void refill(const std::function<void()>& fill);

private:
    LocationList& list_;
    Location* const& local_;
    const Settings& settings_;
};

}  // namespace chronomap
