#include "ui/dialogs/predefined_places_model.h"

#include <utility>

#include "platform/text.h"

namespace chronomap {

PredefinedPlacesModel::PredefinedPlacesModel(const Location* records, std::vector<int> order,
                                             QObject* parent)
    : QAbstractListModel(parent), records_(records), order_(std::move(order)) {}

int PredefinedPlacesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || records_ == nullptr ? 0 : static_cast<int>(order_.size());
}

QVariant PredefinedPlacesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int record = order_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return platform::from_8bit(records_[record].name, kNameSize);
        case Qt::UserRole:
            return record;
        default:
            return {};
    }
}

}  // namespace chronomap
