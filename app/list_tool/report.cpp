#include "app/list_tool/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "text/cp1252.h"
#include "text/numtext.h"
#include "tzdb/place_zone.h"
#include "zone/clock_text.h"
#include "zone/wall_time.h"

namespace chronomap::list_tool {

namespace {

constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string_view name_bytes(const Location& place) {
    return std::string_view(place.name, name_length(place));
}

// JSON escapes are ASCII, which Windows-1252 and UTF-8 share: escape the
// 8-bit text first, then convert it whole.
// Names and the shown lines are the longest texts.
constexpr std::size_t kLongestText =
    std::max(static_cast<std::size_t>(kNameSize), kLineTextSize);

void append_json_string(std::string& out, std::string_view bytes) {
    char escaped[6 * kLongestText + 2];  // every byte as \u00XX, and the quotes
    std::size_t length = 0;
    escaped[length++] = '"';
    for (const char byte : bytes.substr(0, kLongestText)) {
        const char32_t c = cp1252_to_unicode(static_cast<unsigned char>(byte));
        if (c == '"' || c == '\\') {
            escaped[length++] = '\\';
            escaped[length++] = byte;
        } else if (is_control(c)) {
            constexpr const char* kHex = "0123456789ABCDEF";
            for (const char e : {'\\', 'u', '0', '0'}) escaped[length++] = e;
            escaped[length++] = kHex[(c >> 4) & 0xF];
            escaped[length++] = kHex[c & 0xF];
        } else {
            escaped[length++] = byte;
        }
    }
    escaped[length++] = '"';
    append_cp1252_as_utf8(out, std::string_view(escaped, length));
}

// The same byte in Windows-1252 and UTF-8, and one a terminal shows.
constexpr bool is_printable_ascii(char byte) {
    return static_cast<unsigned char>(byte) - 0x20u < 0x5Fu;
}

void append_terminal_name(std::string& out, const Location& place) {
    const std::string_view bytes = name_bytes(place);
    char shown[kNameSize];
    for (std::size_t i = 0; i < bytes.size(); ++i)
        shown[i] = is_control(cp1252_to_unicode(static_cast<unsigned char>(bytes[i]))) ? '?'
                                                                                       : bytes[i];
    append_cp1252_as_utf8(out, std::string_view(shown, bytes.size()));
}

// ISO 8601 to the minute; a year beyond four digits takes a sign.
void append_iso_minute(std::string& out, WallSeconds t) {
    const WallFields f = wall_fields(t);
    char text[40];
    const char* const year_format = f.year >= 0 && f.year <= 9999 ? "%04lld" : "%+05lld";
    int used = std::snprintf(text, sizeof text, year_format, static_cast<long long>(f.year));
    std::snprintf(text + used, sizeof text - used, "-%02d-%02dT%02d:%02d", f.month + 1, f.day,
                  f.hour, f.minute);
    out += text;
}

// A place's clock at one reading depends on its offset and daylight-saving
// fields alone, the bytes from gmt_offset to the record's end, and a long
// list holds a few dozen zones: each is worked out once.
class ZoneClocks {
public:
    struct Clock {
        PlaceTime time;
        std::int64_t standard;  // the standard offset, seconds
        std::size_t text_length;
        char row[kClockTextSize + 1];  // a tab, the clock text and a newline

        [[nodiscard]] std::string_view text() const { return {row + 1, text_length}; }
        [[nodiscard]] std::string_view tab_text_newline() const { return {row, text_length + 2}; }
    };

    ZoneClocks(const Location& local, bool use_24_hour, const ClockReading& reading,
               const ExactTime* exact)
        : local_(local), use_24_hour_(use_24_hour), reading_(reading), exact_(exact) {}

    const Clock& of(const Location& place) {
        if (exact_ != nullptr) {
            const tzdb::Standing standing = exact_->zones.classify(place, exact_->year);
            if (standing.stands()) {
                // Places of one zone share its clock, whatever their names.
                auto [it, added] = in_step_.try_emplace(standing.data);
                Clock& clock = it->second;
                if (added) {
                    clock.standard = exact_->clocks.zone_offset(standing).standard;
                    fill(clock, exact_->clocks.time_of(place, standing));
                }
                return clock;
            }
        }
        const Zone zone = zone_of(place);
        std::size_t slot = zone.hash() & (kSlots - 1);
        while (used_[slot] && !(zones_[slot] == zone)) slot = (slot + 1) & (kSlots - 1);
        if (used_[slot]) return clocks_[slot];
        // A full table still gives every place its own clock, uncached.
        Clock& clock = held_ < kMaxHeld ? clocks_[slot] : uncached_;
        clock.standard = offset_seconds(place.gmt_offset);
        fill(clock, place_time(place, local_, reading_));
        if (&clock != &uncached_) {
            used_[slot] = true;
            zones_[slot] = zone;
            ++held_;
        }
        return clock;
    }

private:
    void fill(Clock& clock, const PlaceTime& time) const {
        clock.time = time;
        clock.row[0] = '\t';
        format_clock_text(clock.time.place, use_24_hour_, clock.row + 1, kClockTextSize);
        clock.text_length = std::strlen(clock.row + 1);
        clock.row[clock.text_length + 1] = '\n';
    }

    static constexpr std::size_t kZoneFrom = offsetof(Location, gmt_offset);
    static_assert(sizeof(Location) - kZoneFrom == 4 * sizeof(std::uint64_t));

    struct Zone {
        std::uint64_t words[4];

        [[nodiscard]] std::size_t hash() const {
            const std::uint64_t mixed = (words[0] * 0x9E3779B97F4A7C15u) ^
                                        (words[1] * 0xC2B2AE3D27D4EB4Fu) ^
                                        (words[2] * 0x165667B19E3779F9u) ^
                                        (words[3] * 0xD6E8FEB86659FD93u);
            return static_cast<std::size_t>(mixed >> 32);
        }
        friend bool operator==(const Zone&, const Zone&) = default;
    };

    static Zone zone_of(const Location& place) {
        Zone zone;
        std::memcpy(zone.words, reinterpret_cast<const unsigned char*>(&place) + kZoneFrom,
                    sizeof zone.words);
        return zone;
    }

    static constexpr std::size_t kSlots = 128;
    static constexpr std::size_t kMaxHeld = kSlots * 3 / 4;  // probes stay short

    const Location& local_;
    const bool use_24_hour_;
    const ClockReading& reading_;
    std::array<bool, kSlots> used_{};
    // Read only where used_ says a slot was written.
    std::array<Zone, kSlots> zones_;
    std::array<Clock, kSlots> clocks_;
    Clock uncached_;
    std::size_t held_ = 0;
    const ExactTime* exact_;
    std::unordered_map<const tzdb::TzData*, Clock> in_step_;  // by zone, for places in step
};

// seconds / 3600 as std::to_chars prints that double: the fewest characters
// that read back as it, fixed notation unless scientific is shorter. That
// to_chars needs libm, and loading a library costs a run more than its work.
constexpr std::int64_t kMaxOffsetSeconds = 3'600'000'000;

void append_hours(std::string& out, std::int64_t seconds) {
    if (seconds == 0) {
        out += '0';
        return;
    }
    const bool negative = seconds < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    char digits[24];  // significant digits, no sign or point
    std::size_t count = 0;
    int exponent = 0;  // of the first digit
    if (magnitude % 9 == 0 && magnitude <= kMaxOffsetSeconds) {
        // A whole number of 1/400 hours: at most four decimals, exact, and
        // shorter than any other text that reads back as the same double.
        const std::uint64_t ten_thousandths = magnitude / 9 * 25;
        count = static_cast<std::size_t>(
            std::to_chars(digits, digits + sizeof digits, ten_thousandths).ptr - digits);
        exponent = static_cast<int>(count) - 1 - 4;
    } else {
        // Any other ratio repeats a digit for ever; no text of fewer than 15
        // significant digits comes close enough to read back.
        const double value = static_cast<double>(magnitude) / 3600.0;
        char text[40];
        const int shortest = magnitude <= kMaxOffsetSeconds ? 15 : 1;
        for (int precision = shortest; precision <= 17; ++precision) {
            format_c(text, sizeof text, "%.*e", precision - 1, value);
            if (precision == 17 || parse_double_c(text) == value) break;
        }
        const char* const e = std::strchr(text, 'e');
        for (const char* c = text; c != e; ++c)
            if (*c != '.') digits[count++] = *c;
        exponent = static_cast<int>(parse_long_c(e + 1));
    }
    while (count > 1 && digits[count - 1] == '0') --count;

    // "0.00ddd", "dd.ddd" or "ddd00" against "d.ddde-05"; a tie goes to fixed.
    const int n = static_cast<int>(count);
    const int fixed_length = exponent < 0           ? n + 1 - exponent
                             : n > exponent + 1 ? n + 1
                                                : exponent + 1;
    const int exponent_digits = std::abs(exponent) >= 100 ? 3 : 2;
    const int scientific_length = n + (n > 1 ? 1 : 0) + 2 + exponent_digits;
    if (negative) out += '-';
    if (scientific_length < fixed_length) {
        out += digits[0];
        if (n > 1) out.append(".").append(digits + 1, count - 1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%c%0*d", exponent < 0 ? '-' : '+', exponent_digits,
                      std::abs(exponent));
        out += tail;
    } else if (exponent < 0) {
        out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits, count);
    } else if (n > exponent + 1) {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        out.append(digits, whole).append(".").append(digits + whole, count - whole);
    } else {
        out.append(digits, count).append(static_cast<std::size_t>(exponent + 1 - n), '0');
    }
}

// The report gathered in a buffer of the stack and handed on whenever it
// fills: a long list needs no memory of its own for its text.
class Pieces {
public:
    explicit Pieces(const ReportSink& write) : write_(write) {}

    void append(std::string_view text) {
        if (text.size() > sizeof buffer_ - used_) flush();
        if (text.size() > sizeof buffer_) {
            ok_ = ok_ && write_(text);
            return;
        }
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }

    // False when a piece could not be handed on; nothing is after that.
    [[nodiscard]] bool finish() {
        flush();
        return ok_;
    }

private:
    void flush() {
        if (used_ > 0) ok_ = ok_ && write_(std::string_view(buffer_, used_));
        used_ = 0;
    }

    const ReportSink& write_;
    bool ok_ = true;
    std::size_t used_ = 0;
    char buffer_[16 * 1024];
};

void local_clock_line(const Location& local, bool use_24_hour, const ClockReading& reading,
                      const ExactTime* exact, char* line, std::size_t size) {
    if (exact != nullptr) exact->clocks.local_clock_text(use_24_hour, line, size);
    else local_clock_text(local, use_24_hour, reading, line, size);
}

void zone_status_line(const Location& local, bool use_24_hour, const ClockReading& reading,
                      const ExactTime* exact, char* line, std::size_t size) {
    if (exact != nullptr) exact->clocks.zone_status_text(use_24_hour, line, size);
    else zone_status_text(local, use_24_hour, reading, line, size);
}

}  // namespace

std::string terminal_name(const Location& place) {
    std::string out;
    append_terminal_name(out, place);
    return out;
}

std::string json_hours(std::int64_t seconds) {
    std::string out;
    append_hours(out, seconds);
    return out;
}

std::string json_name(const Location& place) {
    std::string out;
    append_json_string(out, name_bytes(place));
    return out;
}

bool write_text_report(const LocationRecords& places, const Location& local, bool use_24_hour,
                       const ClockReading& reading, const ReportSink& write,
                       const ExactTime* exact) {
    Pieces out(write);
    char line[kLineTextSize];
    local_clock_line(local, use_24_hour, reading, exact, line, sizeof line);
    out.append(line);
    out.append("\n");
    ZoneClocks clocks(local, use_24_hour, reading, exact);
    std::string unusual;  // a name that is not plain ASCII, as UTF-8
    const int count = places.count();
    for (int i = 0; i < count; ++i) {
        const Location& place = *places.at(i);
        // A name of printable ASCII, as most are, reads the same in UTF-8.
        std::size_t plain = 0;
        while (plain < static_cast<std::size_t>(kNameSize) && is_printable_ascii(place.name[plain]))
            ++plain;
        if (plain == static_cast<std::size_t>(kNameSize) || place.name[plain] == '\0') {
            out.append(std::string_view(place.name, plain));
        } else {
            unusual.clear();
            append_terminal_name(unusual, place);
            out.append(unusual);
        }
        out.append(clocks.of(place).tab_text_newline());
    }
    zone_status_line(local, use_24_hour, reading, exact, line, sizeof line);
    out.append(line);
    out.append("\n");
    return out.finish();
}

std::string text_report(const LocationRecords& places, const Location& local, bool use_24_hour,
                        const ClockReading& reading, const ExactTime* exact) {
    std::string out;
    (void)write_text_report(places, local, use_24_hour, reading, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    }, exact);
    return out;
}

std::string json_report(const LocationRecords& places, const Location& local, bool use_24_hour,
                        const ClockReading& reading, const ExactTime* exact) {
    std::string out;
    out.reserve(static_cast<std::size_t>(places.count()) * 160 + 4 * kLineTextSize);
    char line[kLineTextSize];
    local_clock_line(local, use_24_hour, reading, exact, line, sizeof line);
    out.append("{\n  \"local_clock\": ");
    append_json_string(out, line);
    zone_status_line(local, use_24_hour, reading, exact, line, sizeof line);
    out.append(",\n  \"zone_status\": ");
    append_json_string(out, line);
    out.append(",\n  \"places\": [");
    ZoneClocks clocks(local, use_24_hour, reading, exact);
    for (int i = 0; i < places.count(); ++i) {
        const Location& place = *places.at(i);
        const ZoneClocks::Clock& clock = clocks.of(place);
        out.append(i == 0 ? "\n    " : ",\n    ");
        out.append("{\"name\": ");
        append_json_string(out, name_bytes(place));
        out.append(", \"clock\": ");
        append_json_string(out, clock.text());
        out.append(", \"gmt_offset_hours\": ");
        append_hours(out, clock.standard);
        out.append(", \"daylight_saving\": ").append(clock.time.daylight_saving ? "true" : "false");
        out.append(", \"wall_time\": \"");
        append_iso_minute(out, clock.time.place);
        out.append("\"}");
    }
    out.append(places.count() == 0 ? "]\n}\n" : "\n  ]\n}\n");
    return out;
}

}  // namespace chronomap::list_tool
