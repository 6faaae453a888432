#include "ui/dialogs/validation.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/ascii.h"
#include "text/numtext.h"

namespace chronomap {

namespace {

// Stores at most max bytes of text (up to its first NUL) and a NUL behind
// them; the bytes after the NUL keep what they held. Returns the length stored.
std::size_t store_text(char* field, std::size_t max, const std::string& text) {
    std::size_t n = 0;
    while (n < max && n < text.size() && text[n] != '\0') ++n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n;
}

// The nearest single-precision value; beyond the float range an infinity,
// which the range check refuses.
float to_single(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// A comma is the decimal mark of most of the world: a text with one comma and
// no point reads the comma as the point ("5,5" is 5.5). Any other text is
// read as it stands.
void read_comma_as_point(char* text) {
    char* comma = std::strchr(text, ',');
    if (comma == nullptr || std::strchr(comma + 1, ',') != nullptr || std::strchr(text, '.') != nullptr)
        return;
    *comma = '.';
}

bool day_in_1995(int month, long day) {
    using namespace std::chrono;
    if (day < 1 || day > 31) return false;
    return year_month_day{year{1995}, std::chrono::month{static_cast<unsigned>(month + 1)},
                          std::chrono::day{static_cast<unsigned>(day)}}
        .ok();
}

std::int16_t clamp_i16(long v) {
    if (v > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    if (v < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(v);
}

}  // namespace

std::size_t trim_trailing_blanks(char* text, std::size_t length) {
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
    return length;
}

int month_from_word(std::string_view word) {
    if (word.size() != 3) return -1;
    const char upper[3] = {text::fold_upper(word[0]), text::fold_upper(word[1]),
                           text::fold_upper(word[2])};
    for (int m = 0; m < 12; ++m)
        if (std::memcmp(upper, kMonthWords[m], 3) == 0) return m;
    return -1;
}

bool parse_fixed_date(unsigned char* block, const Refusal& refuse) {
    const std::size_t stored = date_text_length(block);
    const std::string text(date_text(block), stored);

    char copy[8] = {};
    std::memcpy(copy, block, stored);
    for (std::size_t i = 0; i < stored; ++i) copy[i] = text::fold_upper(copy[i]);
    const std::size_t length = trim_trailing_blanks(copy, stored);

    std::size_t i = 0;
    auto next_word = [&]() -> std::string_view {
        while (i < length && copy[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < length && copy[i] != ' ') ++i;
        return {copy + start, i - start};
    };

    const std::string_view month_word = next_word();
    if (month_word.empty()) {
        refuse("Date(s) missing or invalid", "Dates");
        return false;
    }
    FixedDate date = get_fixed_date(block);
    date.month = static_cast<std::int16_t>(month_from_word(month_word));
    set_fixed_date(block, date);
    if (date.month < 0) {
        refuse(text + " - Month missing or invalid", "Dates");
        return false;
    }
    const std::string_view day_word = next_word();
    if (day_word.empty()) {
        refuse(text + " - Day missing or invalid", "Dates");
        return false;
    }
    // The number is read from the word alone: it skips leading white space,
    // and a word of tabs would otherwise reach into the next word for digits.
    const long day = parse_long_c(std::string(day_word).c_str());
    date.day = clamp_i16(day);
    set_fixed_date(block, date);
    if (!day_in_1995(date.month, day)) {
        refuse(text + " - Invalid date", "Dates");
        return false;
    }
    return true;
}

bool read_dst_choice(Location& working, const LocationInputs& in, const Refusal& refuse) {
    working.dst_method = static_cast<std::int16_t>(in.method);
    if (working.dst_method == kMethodNone) {
        refuse("Please indicate how daylight savings\nshould be determined", "Daylight Savings");
        return false;
    }
    if (working.dst_method <= kMethodOther) {
        const auto line = [&](int i) { return static_cast<std::int16_t>(in.rule[i]); };
        set_rule_date(working.dst_start, {line(0), line(1), line(2)});
        set_rule_date(working.dst_end, {line(3), line(4), line(5)});
        for (int v : in.rule) {
            if (v == -1) {
                refuse("Rule incomplete", "Rule");
                return false;
            }
        }
        return true;
    }
    store_text(date_text(working.dst_start), kDateTextMaxChars, in.start_date);
    store_text(date_text(working.dst_end), kDateTextMaxChars, in.end_date);
    return parse_fixed_date(working.dst_start, refuse) && parse_fixed_date(working.dst_end, refuse);
}

bool check_location(Location& working, const LocationInputs& in, const Refusal& refuse) {
    std::size_t n = store_text(working.name, kNameMaxChars, in.name);
    n = trim_trailing_blanks(working.name, n);
    if (n == 0) {
        refuse("Please enter a location", "Location");
        return false;
    }

    char hours[kHoursMaxChars + 1];
    store_text(hours, kHoursMaxChars, in.hours);
    read_comma_as_point(hours);
    working.gmt_offset = to_single(parse_double_c(hours));

    // In floating point throughout: NaN fails the quarter-hour test, the
    // infinities the range test, and neither is ever cast to an integer.
    const float offset = working.gmt_offset;
    // The Earth's zones run from GMT-12 to GMT+14 (the Line Islands).
    if (offset > 14.0f || offset < -12.0f) {
        refuse("The time difference permitted\nis -12 to +14 hours", "Time Difference");
        return false;
    }
    const double quarters = static_cast<double>(offset) * 4.0;
    if (quarters - std::trunc(quarters) != 0.0) {
        refuse("Only whole, half and quarter hours permitted", "Time Difference");
        return false;
    }

    working.observes_dst = in.observe_dst ? 1 : 0;
    return working.observes_dst == 0 || read_dst_choice(working, in, refuse);
}

}  // namespace chronomap
