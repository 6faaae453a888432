// Recorded message boxes and a few records for the dialog tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include "tests/support/places.h"
#include "tests/support/ui_seams.h"
#include "platform/message_box_testing.h"
#include "platform/screen_testing.h"
#include "platform/text.h"
#include "zone/location.h"

namespace chronomap::testing {

struct ShownBox {
    QWidget* owner;
    std::string text;  // UTF-8
    std::string caption;
    unsigned style;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::screen(seams, {96, 96});
        testing_support::message_boxes(seams,
            [this](QWidget* owner, const QString& text, const QString& caption, unsigned style) {
                boxes.push_back({owner, text.toStdString(), caption.toStdString(), style});
                return answer;
            });
    }
    std::vector<ShownBox> boxes;
    int answer = platform::IDOK;  // what every box is answered
    testing_support::Seams seams;
};

using testing_support::place;

inline bool same_bytes(const Location& a, const Location& b) {
    return std::memcmp(&a, &b, sizeof(Location)) == 0;
}

// Drives the modal dialog once exec() has it open. The watchdog cancels the
// dialog should the body fail to end it, so no test can hang; both timers die
// with the driver.
class ModalDriver {
public:
    template <class Body>
    explicit ModalDriver(Body body) {
        start_.setSingleShot(true);
        watchdog_.setSingleShot(true);
        QObject::connect(&start_, &QTimer::timeout, [body] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no modal dialog";
            body(dialog);
        });
        QObject::connect(&watchdog_, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "the dialog was still open";
                dialog->done(1);
            }
        });
        start_.start(0);
        watchdog_.start(5000);
    }

private:
    QTimer start_;
    QTimer watchdog_;
};

inline void drain_posted_events() { QCoreApplication::processEvents(); }

}  // namespace chronomap::testing
