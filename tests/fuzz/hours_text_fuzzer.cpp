// Arbitrary text in the hours field, and the same text as a location name:
// what OK stores and which one message it shows, against the C library's own
// reading of the text.
#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/text_checks.h"
#include "ui/dialogs/validation.h"

namespace {

using namespace chronomap;
using namespace chronomap::fuzzing;

// The text a field of max characters keeps: up to its first NUL.
std::string kept(const std::string& text, std::size_t max) {
    return text.substr(0, std::min({text.find('\0'), text.size(), max}));
}

bool same_float(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void check_hours(const std::string& text) {
    Location working = make_blank();
    LocationInputs in;
    in.name = "X";
    in.hours = text;
    Refusals refusals;
    const bool accepted = check_location(working, in, refusals.refuse());

    // One comma and no point: the comma is the decimal point.
    std::string read = kept(text, kHoursMaxChars);
    if (std::count(read.begin(), read.end(), ',') == 1 && read.find('.') == std::string::npos)
        read[read.find(',')] = '.';
    const double value = strtod_l(read.c_str(), nullptr, c_locale());
    const float single = std::isnan(value) || std::fabs(value) <= FLT_MAX
                             ? static_cast<float>(value)
                             : (value > 0 ? INFINITY : -INFINITY);
    FUZZ_CHECK(same_float(working.gmt_offset, single));

    const char* message = nullptr;
    if (single > 14.0f || single < -12.0f) {
        message = "The time difference permitted\nis -12 to +14 hours";
    } else {
        const double quarters = static_cast<double>(single) * 4.0;
        if (!(quarters == std::trunc(quarters))) message = "Only whole, half and quarter hours permitted";
    }
    if (message == nullptr) {
        FUZZ_CHECK(accepted && refusals.shown.empty());
    } else {
        FUZZ_CHECK(!accepted && refusals.shown.size() == 1);
        FUZZ_CHECK(refusals.shown[0].text == message);
        FUZZ_CHECK(refusals.shown[0].caption == "Time Difference");
    }
}

void check_name(const std::string& text) {
    Location before;
    std::memset(&before, 0x5A, sizeof before);
    Location working = before;
    LocationInputs in;
    in.name = text;
    in.hours = "0";
    Refusals refusals;
    const bool accepted = check_location(working, in, refusals.refuse());

    // At most 39 characters and a NUL; trailing blanks become NULs; the bytes
    // behind the terminator keep what they held.
    const std::string typed = kept(text, kNameMaxChars);
    std::string name = typed;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    Location expected = before;
    std::memcpy(expected.name, name.data(), name.size());
    std::memset(expected.name + name.size(), 0, typed.size() + 1 - name.size());

    if (name.empty()) {
        FUZZ_CHECK(!accepted && refusals.shown.size() == 1);
        FUZZ_CHECK(refusals.shown[0].text == "Please enter a location");
        FUZZ_CHECK(refusals.shown[0].caption == "Location");
    } else {
        FUZZ_CHECK(accepted && refusals.shown.empty());
        expected.gmt_offset = 0.0f;
        expected.observes_dst = 0;
    }
    FUZZ_CHECK(std::memcmp(&working, &expected, sizeof working) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(as_text(data, size));
    check_hours(text);
    check_name(text);
    return 0;
}
