// Work that must not delay the first frame: run a while after the widget's
// first paint, once the window system has shown it and the start-up's other
// events are through.
#pragma once

#include <functional>
#include <utility>

#include <QEvent>
#include <QObject>
#include <QTimer>

namespace chronomap {

class AfterFirstPaint : public QObject {
public:
    // Owned by the widget it watches.
    AfterFirstPaint(QObject* widget, std::function<void()> then)
        : QObject(widget), then_(std::move(then)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !armed_) {
            armed_ = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(kDelayMs, this, [this] {
                then_();
                deleteLater();
            });
        }
        return false;
    }

private:
    static constexpr int kDelayMs = 250;
    std::function<void()> then_;
    bool armed_ = false;
};

}  // namespace chronomap
