// Key filters in front of the type-ahead box and the list. They look at key
// presses only and always pass the event on.
#pragma once

#include <functional>

#include <QObject>

namespace chronomap {

// Up, Down, Page Up and Page Down in the box: to_list runs (the caller queues
// the focus change, so the key itself still goes to the box).
class TypeAheadKeyFilter : public QObject {
    Q_OBJECT
public:
    TypeAheadKeyFilter(std::function<void()> to_list, QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> to_list_;
};

// Up in the list while item 0 is selected: to_box runs.
class ListKeyFilter : public QObject {
    Q_OBJECT
public:
    ListKeyFilter(std::function<int()> selection, std::function<void()> to_box, QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<int()> selection_;
    std::function<void()> to_box_;
};

}  // namespace chronomap
