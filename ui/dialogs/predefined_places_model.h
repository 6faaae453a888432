// The location combo's lines: the predefined places in name order.
#pragma once

#include <vector>

#include <QAbstractListModel>

#include "zone/location.h"

namespace chronomap {

// A line's text is made when it is shown, from the record itself; its data
// (Qt::UserRole) is the index of that record in the table. The table must
// outlive the model.
class PredefinedPlacesModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // order: the table's indexes in line order.
    PredefinedPlacesModel(const Location* records, std::vector<int> order, QObject* parent);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    const Location* records_;
    std::vector<int> order_;
};

}  // namespace chronomap
