// chronomap-list's command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zone/clock.h"

namespace chronomap::list_tool {

inline constexpr const char* kMomentFormat = "YYYY-MM-DD HH:MM";

struct Options {
    std::optional<std::string> file;  // --file: the places file to read
    bool json = false;
    std::optional<ClockReading> at;   // --at: a moment of the computer clock instead of now
    bool help = false;
};

// Either options or, for a usage error, a line saying what is wrong.
struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};

// The arguments after the program's name. "--file F" and "--file=F" alike.
[[nodiscard]] ParsedArguments parse_arguments(std::span<const char* const> arguments);

// "YYYY-MM-DD HH:MM", exactly, naming a real day and a time of 00:00..23:59;
// nullopt for anything else.
[[nodiscard]] std::optional<ClockReading> parse_moment(std::string_view text);

}  // namespace chronomap::list_tool
