// The 76-byte record of one place, identical in memory and in both data files.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace chronomap {

static_assert(std::endian::native == std::endian::little,
              "records are stored little-endian and copied as raw bytes");

constexpr int kNameSize = 42;      // bytes of the name field
constexpr int kNameMaxChars = 39;  // what editing stores before the NUL
constexpr int kBlockSize = 12;     // a dst_start / dst_end block
constexpr int kDateTextMaxChars = 6;

struct Location {
    char name[kNameSize];
    std::int16_t is_local;
    float gmt_offset;
    std::int16_t observes_dst;
    std::int16_t dst_method;
    unsigned char dst_start[kBlockSize];
    unsigned char dst_end[kBlockSize];
};

static_assert(sizeof(Location) == 76);
static_assert(offsetof(Location, name) == 0);
static_assert(offsetof(Location, is_local) == 42);
static_assert(offsetof(Location, gmt_offset) == 44);
static_assert(offsetof(Location, observes_dst) == 48);
static_assert(offsetof(Location, dst_method) == 50);
static_assert(offsetof(Location, dst_start) == 52);
static_assert(offsetof(Location, dst_end) == 64);
static_assert(sizeof(float) == 4);

using Block = unsigned char[kBlockSize];

// dst_method values
constexpr std::int16_t kMethodNone = -1;
constexpr std::int16_t kMethodNorthAmerican = 0;
constexpr std::int16_t kMethodEuropean = 1;
constexpr std::int16_t kMethodUK = 2;
constexpr std::int16_t kMethodOther = 3;
constexpr std::int16_t kMethodFixed = 4;

// ordinals
constexpr std::int16_t kOrdinalFirst = 0;
constexpr std::int16_t kOrdinalSecond = 1;
constexpr std::int16_t kOrdinalThird = 2;
constexpr std::int16_t kOrdinalLast = 3;

inline constexpr const char* kMethodNames[5] = {
    "North American Rule", "European Rule", "U.K. rule", "Other Rule", "Fixed Dates"};
inline constexpr const char* kOrdinalNames[4] = {"First", "Second", "Third", "Last"};
inline constexpr const char* kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed",
                                                 "Thu", "Fri", "Sat"};
inline constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr const char* kMonthWords[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Rule date form of a block: ordinal, weekday, month at block offsets 0, 2, 4.
// The last six bytes are never touched.
struct RuleDate {
    std::int16_t ordinal;
    std::int16_t weekday;
    std::int16_t month;

    friend bool operator==(const RuleDate&, const RuleDate&) = default;
};

// Fixed date form: text at 0 (up to 6 chars + NUL), month at 8, day at 10.
struct FixedDate {
    std::int16_t month;
    std::int16_t day;
};

[[nodiscard]] inline std::int16_t block_i16(const unsigned char* block, int offset) {
    std::int16_t v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}
inline void set_block_i16(unsigned char* block, int offset, std::int16_t v) {
    std::memcpy(block + offset, &v, sizeof v);
}

[[nodiscard]] inline RuleDate get_rule_date(const unsigned char* block) {
    return {block_i16(block, 0), block_i16(block, 2), block_i16(block, 4)};
}
inline void set_rule_date(unsigned char* block, const RuleDate& r) {
    set_block_i16(block, 0, r.ordinal);
    set_block_i16(block, 2, r.weekday);
    set_block_i16(block, 4, r.month);
}
[[nodiscard]] inline FixedDate get_fixed_date(const unsigned char* block) {
    return {block_i16(block, 8), block_i16(block, 10)};
}
inline void set_fixed_date(unsigned char* block, const FixedDate& f) {
    set_block_i16(block, 8, f.month);
    set_block_i16(block, 10, f.day);
}
// The date text of a fixed-date block: the first 7 bytes. Readers must not
// assume a NUL; use date_text_length.
inline char* date_text(unsigned char* block) { return reinterpret_cast<char*>(block); }
inline const char* date_text(const unsigned char* block) {
    return reinterpret_cast<const char*>(block);
}
[[nodiscard]] inline std::size_t date_text_length(const unsigned char* block) {
    std::size_t n = 0;
    while (n < 7 && block[n] != 0) ++n;
    return n;
}
// Length of a name up to its NUL, never past the 42 bytes of the field.
[[nodiscard]] inline std::size_t name_length(const Location& r) {
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(kNameSize) && r.name[n] != 0) ++n;
    return n;
}

// Writes the three rule fields of both blocks for methods 0 to 2 and returns 0;
// any other method writes nothing and returns non-zero.
int apply_preset(int method, unsigned char* dst_start, unsigned char* dst_end);

// "Local", GMT -5.0, daylight saving by the North American rule.
[[nodiscard]] Location make_default_local();

// The working record for a new place: zero, dst_method and all rule fields -1.
[[nodiscard]] Location make_blank();

}  // namespace chronomap
