// chronomap-list's command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zone/moment.h"

namespace chronomap::list_tool {

inline constexpr const char* kMomentFormat =
    "'HH:MM', 'YYYY-MM-DD HH:MM' or 'DAY HH:MM' (DAY today, tomorrow or a weekday)";
inline constexpr int kMaxHours = 168;

// A wall time as typed: a time of day on a day, read where --in says.
struct MomentText {
    PlanDay day;  // today unless named
    int hour = 0;
    int minute = 0;
};

struct Options {
    std::optional<std::string> file;  // --file: the places file to read
    bool json = false;
    std::optional<MomentText> at;     // --at: a planned moment instead of now
    std::optional<std::string> in;    // --in: the place whose wall time --at is
    int hours = 0;                    // --hours: a grid of that many hours, 0 for none
    bool help = false;
};

// Either options or, for a usage error, a line saying what is wrong.
struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};

// The arguments after the program's name. "--file F" and "--file=F" alike.
[[nodiscard]] ParsedArguments parse_arguments(std::span<const char* const> arguments);

// "[DAY ]H:MM": DAY a real date YYYY-MM-DD, "today", "tomorrow" or a weekday
// ("Monday", "mon", any case); the hour one or two digits 0..23, the minute
// two. nullopt for anything else.
[[nodiscard]] std::optional<MomentText> parse_moment(std::string_view text);

}  // namespace chronomap::list_tool
