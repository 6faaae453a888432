// Counts the paints of a widget and gathers the region they covered, from
// its construction to its end.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace chronomap::testing_support {

class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* target) : target_(target) { target->installEventFilter(this); }
    ~PaintRecorder() override {
        if (target_ != nullptr) target_->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }

    int paints = 0;
    QRegion region;

private:
    QPointer<QWidget> target_;  // a window a test closes may take it first
};

}  // namespace chronomap::testing_support
