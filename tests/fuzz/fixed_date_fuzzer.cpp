// Arbitrary text in the start date field with Fixed Dates chosen, and the
// same bytes as a raw 12-byte block from a file (no NUL promised): what is
// stored where, which one message is shown, and no byte read past the block.
#include <locale.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/text_checks.h"
#include "text/ascii.h"
#include "ui/dialogs/validation.h"

namespace {

using namespace chronomap;
using namespace chronomap::fuzzing;

constexpr unsigned char kOld = 0xA5;  // what a block held before

// The reading of "mmm dd", written out apart from the dialog's code.
struct Reading {
    const char* problem = nullptr;  // nullptr: a valid date
    bool month_stored = false, day_stored = false;
    int month = -1;
    long day = 0;
};

Reading read_date(const std::string& text) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::string upper = text;
    for (char& c : upper) c = text::fold_upper(c);
    while (!upper.empty() && upper.back() == ' ') upper.pop_back();
    std::vector<std::string> words;
    for (std::size_t i = 0; i < upper.size();) {
        if (upper[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(upper.find(' ', i), upper.size());
        words.push_back(upper.substr(i, end - i));
        i = end;
    }

    Reading r;
    if (words.empty()) {
        r.problem = "Date(s) missing or invalid";
        return r;
    }
    r.month_stored = true;
    for (int m = 0; m < 12; ++m)
        if (words[0] == kMonthWords[m]) r.month = m;
    if (r.month < 0) {
        r.problem = "Month missing or invalid";
        return r;
    }
    if (words.size() < 2) {
        r.problem = "Day missing or invalid";
        return r;
    }
    r.day_stored = true;
    r.day = strtol_l(words[1].c_str(), nullptr, 10, c_locale());
    if (r.day < 1 || r.day > days[r.month]) r.problem = "Invalid date";
    return r;
}

std::string message_for(const std::string& text, const Reading& r) {
    const std::string problem = r.problem;
    return problem == "Date(s) missing or invalid" ? problem : text + " - " + problem;
}

// What one parse of a block must leave: the text bytes as they were, month and
// day stored when they were read, the one message.
void check_parse(const unsigned char* before, const unsigned char* after, const std::string& text,
                 bool accepted, const Refusals& refusals) {
    const Reading r = read_date(text);
    FUZZ_CHECK(std::memcmp(before, after, 8) == 0);
    const FixedDate was = get_fixed_date(before), is = get_fixed_date(after);
    FUZZ_CHECK(is.month == (r.month_stored ? r.month : was.month));
    if (!r.day_stored) {
        FUZZ_CHECK(is.day == was.day);
    } else if (r.day >= SHRT_MIN && r.day <= SHRT_MAX) {
        FUZZ_CHECK(is.day == r.day);
    }
    if (r.problem == nullptr) {
        FUZZ_CHECK(accepted && refusals.shown.empty());
    } else {
        FUZZ_CHECK(!accepted && refusals.shown.size() == 1);
        FUZZ_CHECK(refusals.shown[0].text == message_for(text, r));
        FUZZ_CHECK(refusals.shown[0].caption == "Dates");
    }
}

void check_typed(const std::string& typed) {
    Location working = make_blank();
    std::memset(working.dst_start, kOld, kBlockSize);
    std::memset(working.dst_end, kOld, kBlockSize);
    LocationInputs in;
    in.name = "X";
    in.observe_dst = true;
    in.method = kMethodFixed;
    in.start_date = typed;
    in.end_date = "oct 29";
    Refusals refusals;
    const bool accepted = check_location(working, in, refusals.refuse());
    FUZZ_CHECK(working.dst_method == kMethodFixed);

    // At most 6 characters and a NUL; the rest of the text area keeps its bytes.
    const std::string text =
        typed.substr(0, std::min({typed.find('\0'), typed.size(), std::size_t{6}}));
    unsigned char stored[kBlockSize];
    std::memset(stored, kOld, sizeof stored);
    std::memcpy(stored, text.data(), text.size());
    stored[text.size()] = 0;
    // The end date is good, so whatever is shown is about the start date.
    check_parse(stored, working.dst_start, text, accepted, refusals);

    // Both texts are stored before either is read; a bad start date leaves
    // the end date unread.
    FUZZ_CHECK(std::memcmp(working.dst_end, "oct 29", 7) == 0 && working.dst_end[7] == kOld);
    const FixedDate end = get_fixed_date(working.dst_end);
    if (read_date(text).problem == nullptr) {
        FUZZ_CHECK(end.month == 9 && end.day == 29 && accepted);
    } else {
        for (int i = 8; i < kBlockSize; ++i) FUZZ_CHECK(working.dst_end[i] == kOld);
    }
}

void check_raw_block(const std::uint8_t* data, std::size_t size) {
    // Exactly 12 bytes on the heap, so a read past the block is caught.
    auto* block = static_cast<unsigned char*>(std::malloc(kBlockSize));
    std::memset(block, kOld, kBlockSize);
    std::memcpy(block, data, std::min<std::size_t>(size, kBlockSize));
    unsigned char before[kBlockSize];
    std::memcpy(before, block, kBlockSize);
    const std::string text(reinterpret_cast<const char*>(block), date_text_length(block));

    Refusals refusals;
    const bool accepted = parse_fixed_date(block, refusals.refuse());
    check_parse(before, block, text, accepted, refusals);
    std::free(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_typed(std::string(as_text(data, size)));
    check_raw_block(data, size);
    return 0;
}
