// What a shown plan needs of the window beyond its commands: one filter that
// hands the window the input it watches.
#pragma once

#include <functional>

#include <QObject>

namespace chronomap {

// Gives every event it sees to take; true from take keeps the event from its
// target.
class PlanInputFilter : public QObject {
    Q_OBJECT
public:
    PlanInputFilter(std::function<bool(QObject*, QEvent*)> take, QObject* parent)
        : QObject(parent), take_(std::move(take)) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return take_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> take_;
};

}  // namespace chronomap
