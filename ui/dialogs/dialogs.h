// The three dialogs the main window opens. Each is modal to its owner.
#pragma once

#include <cstdint>
#include <functional>

#include "store/files.h"
#include "zone/location.h"

class QWidget;

namespace chronomap {

struct LocationDialogRequest {
    Location* record;             // replaced whole on a successful OK
    const Location* predefined;   // first record of the predefined table (may be null)
    std::int16_t predefined_count;
    // Adding a place: a typed predefined name with the zone controls as shown
    // takes that place's zone data on OK.
    bool adding = false;
    // After OK's checks pass: false keeps the dialog open (it owns any box
    // shown). The Local Time Zone dialog asks here about a zone that
    // disagrees with the computer's.
    std::function<bool(QWidget* dialog, const Location& record)> confirm = {};
};

// Location Time Zone Setup: 0 when OK succeeded (record holds the accepted
// values), 1 when cancelled; the record is untouched then.
[[nodiscard]] int run_location_dialog(QWidget* owner, const LocationDialogRequest& request);

// Display Options: 0 on OK (settings hold 0 or 1 in each flag), 1 on Cancel.
[[nodiscard]] int run_display_options_dialog(QWidget* owner, Settings& settings);

// About Chronomap; its result is not used.
int run_about_dialog(QWidget* owner);

}  // namespace chronomap
