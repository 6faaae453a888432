// Fitting a time zone to the 76-byte record: a standard offset, and a rule
// date for each end of daylight saving that names the real day in as many
// years as it can.
#pragma once

#include <string>

#include "tzdb/tzif.h"
#include "zone/location.h"

namespace chronomap::tzdb {

// The rule dates are fitted over this many years from the reference year: the
// weekdays of the calendar come round again after 28 years.
constexpr int kFitYears = 28;

enum class FitStatus { Exact, Approximated, LeftOut };

// The predefined places keep the offsets the Location dialog accepts; the
// computer's own zone takes whatever offset it has (a computer at +14 is at +14).
enum class OffsetRange { DialogRange, Any };

struct ZoneFit {
    FitStatus status = FitStatus::LeftOut;
    // The record's clock agrees with the zone's in every hour of the reference
    // year, bar at most 8 hours around the changes for a zone with daylight saving.
    bool right_in_year = false;
    int wrong_hours = 0;  // hours of the reference year the record's clock is off
    std::string how;      // what was taken, how it approximates, or why it is left out
    Location record{};    // name not filled; meaningful unless left out
};

// The record that shows the zone's clocks in the given year, as the clock
// computes them with the computer clock on UTC. A zone the record cannot hold
// (more than two offsets in the year, daylight saving other than an hour, a
// standard offset off the quarter hour or, in the dialog's range, outside
// -12..+14) is left out.
[[nodiscard]] ZoneFit fit_record(const TzData& zone, int year,
                                 OffsetRange range = OffsetRange::DialogRange);

// A zone whose data could not be had: left out, for the reason given.
[[nodiscard]] ZoneFit left_out(const std::string& reason);

}  // namespace chronomap::tzdb
