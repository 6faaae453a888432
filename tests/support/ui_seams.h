// The platform's seams through the guard: the screen and the message boxes.
#pragma once

#include <utility>

#include "platform/message_box_testing.h"
#include "platform/screen.h"
#include "platform/screen_testing.h"
#include "tests/support/seams.h"

namespace chronomap::testing_support {

// The screen's pixels per logical inch, as if measured.
inline void screen(Seams& seams, platform::ScreenResolution resolution) {
    seams.on_end(Seams::kScreen, [before = platform::screen_resolution()] {
        platform::set_screen_resolution(before);
    });
    platform::set_screen_resolution(resolution);
}

// Who shows the message boxes; empty: the real box.
inline void message_boxes(Seams& seams, platform::MessageBoxPresenter presenter) {
    seams.on_end(Seams::kMessageBoxes, [before = platform::message_box_presenter()] {
        platform::set_message_box_presenter(before);
    });
    platform::set_message_box_presenter(std::move(presenter));
}

}  // namespace chronomap::testing_support
