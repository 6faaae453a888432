#include "app/list_tool/options.h"

#include <chrono>

namespace chronomap::list_tool {

namespace {

// The value of a number of digits, or -1 when one of them is not a digit.
int digits_value(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "--name=value" gives value; "--name" takes the next argument.
struct OptionValue {
    bool matched = false;
    std::optional<std::string_view> value;
};

OptionValue option_value(std::string_view name, std::span<const char* const> arguments,
                         std::size_t& index) {
    const std::string_view argument = arguments[index];
    if (argument == name) {
        if (index + 1 >= arguments.size()) return {true, std::nullopt};
        return {true, std::string_view(arguments[++index])};
    }
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=')
        return {true, argument.substr(name.size() + 1)};
    return {};
}

}  // namespace

std::optional<ClockReading> parse_moment(std::string_view text) {
    constexpr std::string_view kLayout = "dddd-dd-dd dd:dd";
    if (text.size() != kLayout.size()) return std::nullopt;
    for (std::size_t i = 0; i < kLayout.size(); ++i)
        if (kLayout[i] != 'd' && text[i] != kLayout[i]) return std::nullopt;
    const int year = digits_value(text.substr(0, 4));
    const int month = digits_value(text.substr(5, 2));
    const int day = digits_value(text.substr(8, 2));
    const int hour = digits_value(text.substr(11, 2));
    const int minute = digits_value(text.substr(14, 2));
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0) return std::nullopt;
    namespace chr = std::chrono;
    const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                   chr::day{static_cast<unsigned>(day)}};
    if (!date.ok() || hour > 23 || minute > 59) return std::nullopt;
    return ClockReading{year, month - 1, day, hour, minute, 0};
}

ParsedArguments parse_arguments(std::span<const char* const> arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help") {
            options.help = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (const OptionValue file = option_value("--file", arguments, i); file.matched) {
            if (!file.value || file.value->empty()) return {std::nullopt, "--file needs a file name"};
            options.file = std::string(*file.value);
        } else if (const OptionValue at = option_value("--at", arguments, i); at.matched) {
            const std::string format = std::string("'") + kMomentFormat + "'";
            if (!at.value) return {std::nullopt, "--at needs a moment " + format};
            options.at = parse_moment(*at.value);
            if (!options.at)
                return {std::nullopt,
                        "--at '" + std::string(*at.value) + "' is not a moment " + format};
        } else {
            return {std::nullopt, "unknown argument '" + std::string(argument) + "'"};
        }
    }
    return {std::move(options), {}};
}

}  // namespace chronomap::list_tool
