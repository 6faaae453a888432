#include "ui/main/key_filters.h"

#include <QKeyEvent>

namespace chronomap {

TypeAheadKeyFilter::TypeAheadKeyFilter(std::function<void()> to_list, QObject* parent)
    : QObject(parent), to_list_(std::move(to_list)) {}

bool TypeAheadKeyFilter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
            to_list_();
            break;
        default:
            break;
        }
    }
    return false;
}

ListKeyFilter::ListKeyFilter(std::function<int()> selection, std::function<void()> to_box,
                             QObject* parent)
    : QObject(parent), selection_(std::move(selection)), to_box_(std::move(to_box)) {}

bool ListKeyFilter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up && selection_() == 0)
        to_box_();
    return false;
}

}  // namespace chronomap
