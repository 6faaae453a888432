// The three dialogs the main window opens. Each is modal to its owner and
// works on a copy: the caller's data changes only by what OK returns.
#pragma once

#include <cstdint>
#include <optional>

#include "store/files.h"
#include "zone/location.h"

class QWidget;

namespace chronomap {

struct LocationDialogRequest {
    Location record;              // what the dialog opens with
    const Location* predefined;   // first record of the predefined table (may be null)
    std::int16_t predefined_count;
    // Adding a place: a typed predefined name with the zone controls as shown
    // takes that place's zone data on OK.
    bool adding = false;
};

// Location Time Zone Setup: the accepted record, or nothing on Cancel.
[[nodiscard]] std::optional<Location> run_location_dialog(QWidget* owner,
                                                          const LocationDialogRequest& request);

// Display Options: the settings with 0 or 1 in each flag, or nothing on Cancel.
[[nodiscard]] std::optional<Settings> run_display_options_dialog(QWidget* owner,
                                                                 const Settings& settings);

// About Chronomap; its result is not used.
int run_about_dialog(QWidget* owner);

}  // namespace chronomap
