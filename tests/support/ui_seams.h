// The seam guard with the screen and the message boxes, for tests of the
// windows and dialogs.
#pragma once

#include <utility>

#include "platform/message_box_testing.h"
#include "platform/screen.h"
#include "platform/screen_testing.h"
#include "tests/support/seams.h"

namespace chronomap::testing_support {

class UiSeams : public Seams {
public:
    // The screen's pixels per logical inch, as if measured.
    void screen(platform::ScreenResolution resolution) {
        const platform::ScreenResolution before = platform::screen_resolution();
        on_end(kScreen, [before] { platform::set_screen_resolution(before); });
        platform::set_screen_resolution(resolution);
    }

    // Who shows the message boxes; empty: the real box.
    void message_boxes(platform::MessageBoxPresenter presenter) {
        on_end(kMessageBoxes, [before = platform::message_box_presenter()] {
            platform::set_message_box_presenter(before);
        });
        platform::set_message_box_presenter(std::move(presenter));
    }
};

}  // namespace chronomap::testing_support
