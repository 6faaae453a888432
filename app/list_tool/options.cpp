#include "app/list_tool/options.h"

#include <charconv>

namespace chronomap::list_tool {

namespace {

// A whole number of digits alone, else -1.
int count_value(std::string_view text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && text.front() != '-' ? value : -1;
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

std::optional<MomentText> parse_moment(std::string_view text) {
    MomentText moment;
    if (const std::size_t space = text.rfind(' '); space != std::string_view::npos) {
        const std::optional<PlanDay> day = parse_plan_day(text.substr(0, space));
        if (!day) return std::nullopt;
        moment.day = *day;
        text.remove_prefix(space + 1);
    }
    const std::optional<TimeOfDay> time = parse_time_of_day(text);
    if (!time) return std::nullopt;
    moment.hour = time->hour;
    moment.minute = time->minute;
    return moment;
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
            if (!at.value) return {std::nullopt, std::string("--at needs a moment ") + kMomentFormat};
            options.at = parse_moment(*at.value);
            if (!options.at)
                return {std::nullopt, "--at '" + std::string(*at.value) + "' is not a moment " +
                                          kMomentFormat};
        } else if (const OptionValue in = option_value("--in", arguments, i); in.matched) {
            if (!in.value || in.value->empty())
                return {std::nullopt, "--in needs a place: a listed name or a zone such as Asia/Kolkata"};
            options.in = std::string(*in.value);
        } else if (const OptionValue hours = option_value("--hours", arguments, i); hours.matched) {
            const int n = hours.value && !hours.value->empty() ? count_value(*hours.value) : -1;
            if (n < 1 || n > kMaxHours)
                return {std::nullopt, "--hours needs a number of hours, 1 to " +
                                          std::to_string(kMaxHours)};
            options.hours = n;
        } else {
            return {std::nullopt, "unknown argument '" + std::string(argument) + "'"};
        }
    }
    if (options.in && !options.at) return {std::nullopt, "--in needs --at, the time there"};
    return {std::move(options), {}};
}

}  // namespace chronomap::list_tool
