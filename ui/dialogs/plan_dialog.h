// Plan a Call: a time, a day and a place, taken as that place's wall time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zone/moment.h"

class QWidget;

namespace chronomap {

struct PlanRequest {
    std::vector<std::string> places;  // UTF-8; the first is the local zone
    int place = 0;                    // the one chosen when the dialog opens
    TimeOfDay time{9, 0};
};

struct PlanChoice {
    TimeOfDay time;
    PlanDay day;
    int place;  // index into the request's places
};

// The choice, or nothing on Cancel. OK stays off while the time or the day
// is not one the dialog can read.
[[nodiscard]] std::optional<PlanChoice> run_plan_dialog(QWidget* owner, const PlanRequest& request);

}  // namespace chronomap
