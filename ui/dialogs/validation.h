// The checks made when OK is pressed in the Location dialog.
//
// Values are stored into the working record as they are read, before they are
// checked, so a refused attempt leaves what it read there. All of it works on
// plain text and needs no widgets; the dialog reads its controls and shows the
// refusals.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "zone/location.h"

namespace chronomap {

// What OK reads from the dialog's controls; texts are 8-bit (Windows-1252),
// whole, as the controls hold them.
struct LocationInputs {
    std::string name;          // location combo's field
    std::string hours;         // hours edit
    bool observe_dst = false;  // check box
    int method = -1;           // method combo's line, -1 for none
    // Lines of the rule combos: start ordinal, weekday, month, then the end's.
    std::array<int, 6> rule = {-1, -1, -1, -1, -1, -1};
    std::string start_date;  // date edits
    std::string end_date;
};

// Shows one refusal (stop icon, one OK button). The text is 8-bit.
using Refusal = std::function<void(const std::string& text, const char* caption)>;

constexpr std::size_t kHoursMaxChars = 19;

// Overwrites trailing blanks (32 only) with NULs; returns the length left.
[[nodiscard]] std::size_t trim_trailing_blanks(char* text, std::size_t length);

// 0..11 for "JAN".."DEC" (a..z folded to upper case), whole word only; else -1.
[[nodiscard]] int month_from_word(std::string_view word);

// Parses the date text of a fixed-date block ("mmm dd") and stores its month
// and day into the same block. True when valid, false after one refusal.
[[nodiscard]] bool parse_fixed_date(unsigned char* block, const Refusal& refuse);

// The method and, by method, the rule lines or the date texts. True when
// complete and valid, false after one refusal.
[[nodiscard]] bool read_dst_choice(Location& working, const LocationInputs& in,
                                   const Refusal& refuse);

// Everything OK checks, in order: name, offset range, quarter hours, check box,
// daylight saving. True when the working record may be accepted, false after
// one refusal.
[[nodiscard]] bool check_location(Location& working, const LocationInputs& in,
                                  const Refusal& refuse);

}  // namespace chronomap
