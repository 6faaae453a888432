#include "app/list_tool/report.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ascii.h"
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
void append_json_string(std::string& out, std::string_view bytes) {
    std::string escaped = "\"";
    for (const char byte : bytes) {
        const char32_t c = cp1252_to_unicode(static_cast<unsigned char>(byte));
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += byte;
        } else if (is_control(c)) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
            escaped += code;
        } else {
            escaped += byte;
        }
    }
    escaped += '"';
    append_cp1252_as_utf8(out, escaped);
}

// The same byte in Windows-1252 and UTF-8, and one a terminal shows.
constexpr bool is_printable_ascii(char byte) {
    return static_cast<unsigned char>(byte) - 0x20u < 0x5Fu;
}

// A name's length, and whether it is printable ASCII, eight bytes at a time:
// the loop over a long list's names is most of its report.
std::size_t scan_name(const char* name, bool& plain) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    auto bad = [](std::uint64_t w) {  // a byte below 0x20 or above 0x7E; w holds no zero byte
        return ((w - 0x20 * kOnes) & ~w & kHighs) | (((w + kOnes) | w) & kHighs);
    };
    std::size_t n = 0;
    std::uint64_t found = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; n + 8 <= static_cast<std::size_t>(kNameSize); n += 8) {
            std::uint64_t w;
            std::memcpy(&w, name + n, sizeof w);
            const int before = text::bytes_before_nul(w);
            const std::uint64_t kept = text::first_bytes(before);
            found |= bad((w & kept) | ('A' * kOnes & ~kept));
            if (before < 8) {
                plain = found == 0;
                return n + static_cast<std::size_t>(before);
            }
        }
    }
    plain = found == 0;
    for (; n < static_cast<std::size_t>(kNameSize) && name[n] != '\0'; ++n)
        plain &= is_printable_ascii(name[n]);
    return n;
}

void append_terminal_name(std::string& out, const Location& place) {
    const std::string_view bytes = name_bytes(place);
    // Most names are printable ASCII and read the same in UTF-8.
    if (std::all_of(bytes.begin(), bytes.end(), is_printable_ascii)) {
        out.append(bytes);
        return;
    }
    std::string shown(bytes);
    for (char& byte : shown)
        if (is_control(cp1252_to_unicode(static_cast<unsigned char>(byte)))) byte = '?';
    append_cp1252_as_utf8(out, shown);
}

// ISO 8601 to the minute; a year beyond four digits takes a sign.
void append_iso_minute(std::string& out, WallSeconds t) {
    const WallFields f = wall_fields(t);
    char text[40];
    const char* const year_format = f.year >= 0 && f.year <= 9999 ? "%04lld" : "%+05lld";
    const int used = std::snprintf(text, sizeof text, year_format, static_cast<long long>(f.year));
    std::snprintf(text + used, sizeof text - used, "-%02d-%02dT%02d:%02d", f.month + 1, f.day,
                  f.hour, f.minute);
    out += text;
}

struct Clock {
    PlaceTime time;
    std::int64_t standard;  // the standard offset, seconds
    std::uint8_t text_length;
    char row[kClockTextSize + 1];  // a tab, the clock text and a newline

    [[nodiscard]] std::string_view text() const { return {row + 1, text_length}; }
};

// Clocks by a key, in open addressing over kSlots slots; each clock stays
// where it is once handed out. Once three quarters are held, a key gets a
// clock of its own, uncached.
template <typename Key, std::size_t kSlots>
class ClockTable {
public:
    ClockTable() = default;

    // Whether a clock handed out stays the key's: not once the table is full.
    [[nodiscard]] bool holds(const Clock* clock) const { return clock != &uncached_; }

    // The key's clock, and whether it is new (to be filled).
    std::pair<Clock*, bool> find(const Key& key, std::size_t hash) {
        std::size_t slot = hash & (kSlots - 1);
        while (held_at_[slot] != 0 && !(keys_[slot] == key)) slot = (slot + 1) & (kSlots - 1);
        if (held_at_[slot] != 0) return {&clocks_[held_at_[slot] - 1], false};
        if (clocks_.size() == kMaxHeld) return {&uncached_, true};
        keys_[slot] = key;
        held_at_[slot] = static_cast<std::uint16_t>(clocks_.size() + 1);
        return {&clocks_.emplace_back(), true};
    }

private:
    static_assert((kSlots & (kSlots - 1)) == 0 && kSlots < 65536);
    static constexpr std::size_t kMaxHeld = kSlots * 3 / 4;  // probes stay short
    std::array<std::uint16_t, kSlots> held_at_{};  // 1 + where in clocks_; 0: free
    std::array<Key, kSlots> keys_;                 // read only where a slot is held
    // Moves none of its clocks as it grows; a list holds a few dozen of them.
    std::deque<Clock> clocks_;
    Clock uncached_;
};

// A place's clock at one reading depends on its offset and daylight-saving
// fields alone, the bytes from gmt_offset to the record's end, and a long
// list holds a few dozen zones: each is worked out once. Without it bench/run's
// 862 places took 1.02 of date's time (1.18 ms against 1.10). Places in step
// with a zone share its clock, whatever their names.
class ZoneClocks {
public:
    ZoneClocks(const Location& local, bool use_24_hour, const ClockReading& reading,
               const ExactTime* exact)
        : local_(local), use_24_hour_(use_24_hour), reading_(reading), exact_(exact) {}

    const Clock& of(const Location& place) {
        if (exact_ != nullptr) {
            if (const std::optional<tzdb::PlaceZones::Match> match = exact_->zones.match(place, exact_->year)) {
                if (match->number >= zone_clocks_.size()) zone_clocks_.resize(match->number + 1, nullptr);
                const Clock* clock = zone_clocks_[match->number];
                if (clock == nullptr) clock = in_step_clock(*match);
                // A zone that cannot be read leaves its places to their own rule.
                if (clock != &unreadable_) return *clock;
            }
        }
        const Zone zone{&place};
        const auto [clock, added] = own_.find(zone, zone.hash());
        if (added) {
            clock->standard = offset_seconds(place.gmt_offset);
            fill(*clock, place_time(place, local_, reading_));
        }
        return *clock;
    }

private:
    // The clock of a zone's places, kept for the zone: zones at one offset share it.
    const Clock* in_step_clock(const tzdb::PlaceZones::Match& match) {
        const std::optional<tzdb::ZoneOffset> offset =
            exact_->zones.offset_at(match, exact_->year, exact_->clocks.instant());
        if (!offset) return zone_clocks_[match.number] = &unreadable_;
        const Offset key{offset->utoff, offset->standard, offset->isdst ? 1 : 0};
        const auto [clock, added] = in_step_.find(key, key.hash());
        if (added) {
            clock->standard = offset->standard;
            fill(*clock, exact_->clocks.time_at(*offset));
        }
        if (in_step_.holds(clock)) zone_clocks_[match.number] = clock;
        return clock;
    }

    void fill(Clock& clock, const PlaceTime& time) {
        clock.time = time;
        // Hundreds of zones show a few dozen wall times: each is laid out once.
        Row& row = rows_[static_cast<std::uint64_t>(time.place) * 0x9E3779B97F4A7C15u >> (64 - kRowBits)];
        if (row.length == 0 || row.place != time.place) {
            row.place = time.place;
            row.text[0] = '\t';
            format_clock_text(time.place, use_24_hour_, row.text + 1, kClockTextSize);
            row.length = static_cast<std::uint8_t>(std::strlen(row.text + 1));
            row.text[row.length + 1] = '\n';
        }
        std::memcpy(clock.row, row.text, sizeof clock.row);
        clock.text_length = row.length;
    }

    struct Row {
        WallSeconds place;
        std::uint8_t length;  // 0: none yet
        char text[kClockTextSize + 1];
    };
    static constexpr int kRowBits = 6;

    static constexpr std::size_t kZoneFrom = offsetof(Location, gmt_offset);
    static_assert(sizeof(Location) - kZoneFrom == 4 * sizeof(std::uint64_t));

    struct Offset {
        std::int32_t utoff, standard, isdst;

        [[nodiscard]] std::size_t hash() const {
            return static_cast<std::size_t>(
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(utoff)) * 0x9E3779B97F4A7C15u ^
                 static_cast<std::uint64_t>(static_cast<std::uint32_t>(standard) * 2 + isdst) * 0xC2B2AE3D27D4EB4Fu) >> 32);
        }
        friend bool operator==(const Offset&, const Offset&) = default;
    };

    // A place's zone fields, known by the first place that had them: a
    // table's keys stay small, and so does chronomap-list's stack.
    struct Zone {
        const Location* place;

        [[nodiscard]] std::uint64_t word(int k) const {
            std::uint64_t w;
            std::memcpy(&w, reinterpret_cast<const unsigned char*>(place) + kZoneFrom + 8 * k, sizeof w);
            return w;
        }
        [[nodiscard]] std::size_t hash() const {
            const std::uint64_t mixed = (word(0) * 0x9E3779B97F4A7C15u) ^ (word(1) * 0xC2B2AE3D27D4EB4Fu) ^
                                        (word(2) * 0x165667B19E3779F9u) ^ (word(3) * 0xD6E8FEB86659FD93u);
            return static_cast<std::size_t>(mixed >> 32);
        }
        bool operator==(const Zone& other) const {
            return std::memcmp(reinterpret_cast<const unsigned char*>(place) + kZoneFrom,
                               reinterpret_cast<const unsigned char*>(other.place) + kZoneFrom,
                               sizeof(Location) - kZoneFrom) == 0;
        }
    };

    const Location& local_;
    const bool use_24_hour_;
    const ClockReading& reading_;
    const ExactTime* exact_;
    ClockTable<Zone, 128> own_;              // places of their own rule, by their zone fields
    ClockTable<Offset, 128> in_step_;          // places in step, by their zone's offset: a few dozen
    std::vector<const Clock*> zone_clocks_;    // by the index's zone number: its clock, once known
    Clock unreadable_{};                       // a zone's that could not be read
    std::array<Row, std::size_t{1} << kRowBits> rows_{};  // by wall time, each slot the last laid out there
};

// seconds / 3600 as std::to_chars prints that double: the fewest characters
// that read back as it, fixed notation unless scientific is shorter. That
// to_chars links libm, whose loading made bench/run's 862 places take 1.09 of
// date's time (1.21 ms against 1.13).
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

constexpr const char* part_name(DayPart part) {
    return part == DayPart::working ? "working" : part == DayPart::fringe ? "fringe" : "night";
}

void append_json_moment(std::string& out, const AskedMoment* asked) {
    if (asked == nullptr) return;
    const char* const fits[] = {"exact", "skipped", "repeated"};
    out.append("  \"moment\": {\"wall_time\": \"");
    append_iso_minute(out, asked->wall);
    out.append("\", \"in\": ");
    append_json_string(out, utf8_to_cp1252(asked->place));
    out.append(", \"fit\": \"").append(fits[static_cast<int>(asked->fit)]).append("\"},\n");
}

// Characters a terminal gives a UTF-8 text: every byte but continuations.
std::size_t shown_width(std::string_view utf8) {
    std::size_t width = 0;
    for (const char byte : utf8) width += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return width;
}

void append_padded(std::string& out, std::string_view utf8, std::size_t width) {
    out.append(utf8);
    out.append(width - std::min(width, shown_width(utf8)), ' ');
}

WallSeconds local_wall(const Location& local, const ClockReading& reading) {
    return place_time(local, local, reading).place;
}

std::string grid_cell(WallSeconds wall, bool use_24_hour) {
    char clock[kClockTextSize];
    format_clock_text(wall, use_24_hour, clock, sizeof clock);
    const DayPart part = day_part(wall);
    return std::string(clock) + (part == DayPart::working ? " *" : part == DayPart::fringe ? " ~" : "");
}

ClockReading hour_after(const ClockReading& first, int hours) {
    return clock_reading_at((wall_seconds(first) + std::int64_t{hours} * 3600) * 1000);
}

void local_clock_line(const Location& local, bool use_24_hour, const ClockReading& reading,
                      const ExactTime* exact, char* line, std::size_t size) {
    if (exact != nullptr) exact->clocks.local_clock_text(use_24_hour, line, size);
    else local_clock_text(local, use_24_hour, reading, line, size);
}

void zone_status_line(const Location& local, const ClockReading& reading,
                      const ExactTime* exact, char* line, std::size_t size) {
    if (exact != nullptr) exact->clocks.zone_status_text(line, size);
    else zone_status_text(local, reading, line, size);
}

}  // namespace

std::string terminal_name(const Location& place) {
    std::string out;
    append_terminal_name(out, place);
    return out;
}

std::string json_name(const Location& place) {
    std::string out;
    append_json_string(out, name_bytes(place));
    return out;
}

std::string json_hours(std::int64_t seconds) {
    std::string out;
    append_hours(out, seconds);
    return out;
}


void text_report(const LocationRecords& places, const Location& local, bool use_24_hour,
                 const ClockReading& reading, const ExactTime* exact,
                 const std::function<void(std::string_view)>& out) {
    // Lines gather in a page and go out a page at a time. Most names are
    // printable ASCII, the same bytes in UTF-8: copied whole, then checked.
    char lines[4096];
    std::size_t used = 0;
    auto flush = [&] {
        if (used != 0) out(std::string_view(lines, used));
        used = 0;
    };
    auto add_line = [&](const char* text) {
        const std::size_t n = std::strlen(text);
        if (used + n + 1 > sizeof lines) flush();
        std::memcpy(lines + used, text, n);
        lines[used + n] = '\n';
        used += n + 1;
    };
    char line[kLineTextSize];
    static_assert(kLineTextSize < sizeof lines);
    local_clock_line(local, use_24_hour, reading, exact, line, sizeof line);
    add_line(line);
    ZoneClocks clocks(local, use_24_hour, reading, exact);
    constexpr std::size_t kLineMax = kNameSize + sizeof Clock::row;
    const int count = places.count();
    for (int i = 0; i < count; ++i) {
        const Location& place = *places.at(i);
        const Clock& clock = clocks.of(place);
        if (used > sizeof lines - kLineMax) flush();
        std::memcpy(lines + used, place.name, kNameSize);
        bool plain = true;
        std::size_t length = scan_name(place.name, plain);
        if (!plain) {
            flush();
            std::string shown;
            append_terminal_name(shown, place);
            out(shown);
            length = 0;
        }
        std::memcpy(lines + used + length, clock.row, sizeof clock.row);
        used += length + clock.text_length + 2u;
    }
    zone_status_line(local, reading, exact, line, sizeof line);
    add_line(line);
    flush();
}

std::string text_report(const LocationRecords& places, const Location& local, bool use_24_hour,
                        const ClockReading& reading, const ExactTime* exact) {
    std::string text;
    text.reserve(static_cast<std::size_t>(places.count()) * 32 + 2 * kLineTextSize);
    text_report(places, local, use_24_hour, reading, exact,
                [&text](std::string_view part) { text.append(part); });
    return text;
}

std::string json_report(const LocationRecords& places, const Location& local, bool use_24_hour,
                        const ClockReading& reading, const AskedMoment* asked,
                        const ExactTime* exact) {
    std::string out = "{\n";
    append_json_moment(out, asked);
    char line[kLineTextSize];
    local_clock_line(local, use_24_hour, reading, exact, line, sizeof line);
    out.append("  \"local_clock\": ");
    append_json_string(out, line);
    zone_status_line(local, reading, exact, line, sizeof line);
    out.append(",\n  \"zone_status\": ");
    append_json_string(out, line);
    out.append(",\n  \"places\": [");
    ZoneClocks clocks(local, use_24_hour, reading, exact);
    for (int i = 0; i < places.count(); ++i) {
        const Location& place = *places.at(i);
        const Clock& clock = clocks.of(place);
        const PlaceTime& time = clock.time;
        out.append(i == 0 ? "\n    " : ",\n    ");
        out.append("{\"name\": ");
        append_json_string(out, name_bytes(place));
        out.append(", \"clock\": ");
        append_json_string(out, clock.text());
        out.append(", \"gmt_offset_hours\": ");
        append_hours(out, clock.standard);
        out.append(", \"daylight_saving\": ").append(clock.time.daylight_saving ? "true" : "false");
        out.append(", \"wall_time\": \"");
        append_iso_minute(out, time.place);
        out.append("\", \"utc_offset_hours\": ");
        append_hours(out, time.place - time.gmt);
        out.append(", \"wall_time_offset\": \"").append(utc_offset_text(time.place - time.gmt));
        out.append("\"}");
    }
    out.append(places.count() == 0 ? "]\n}\n" : "\n  ]\n}\n");
    return out;
}

std::string grid_report(const LocationRecords& places, const Location& local, bool use_24_hour,
                        const ClockReading& first, int hours) {
    std::vector<std::string> names{"Local"};
    for (int i = 0; i < places.count(); ++i) names.push_back(terminal_name(*places.at(i)));
    const std::size_t cell = grid_cell(0, use_24_hour).size() + 2;
    std::vector<std::size_t> widths;
    for (const std::string& name : names) widths.push_back(std::max(cell, shown_width(name)) + 2);

    std::string out;
    const auto end_row = [&out] {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
    };
    for (std::size_t c = 0; c < names.size(); ++c) append_padded(out, names[c], widths[c]);
    end_row();
    for (int h = 0; h < hours; ++h) {
        const ClockReading reading = hour_after(first, h);
        append_padded(out, grid_cell(local_wall(local, reading), use_24_hour), widths[0]);
        for (int i = 0; i < places.count(); ++i)
            append_padded(out, grid_cell(place_time(*places.at(i), local, reading).place, use_24_hour),
                          widths[static_cast<std::size_t>(i) + 1]);
        end_row();
    }
    out += "* working hours (08:00 to 18:00)  ~ the hour before and the four after  "
           "unmarked: night\n";
    return out;
}

std::string json_grid_report(const LocationRecords& places, const Location& local, bool use_24_hour,
                             const ClockReading& first, int hours, const AskedMoment* asked) {
    std::string out = "{\n";
    append_json_moment(out, asked);
    out.append("  \"hours\": [");
    char clock[kLineTextSize];
    for (int h = 0; h < hours; ++h) {
        const ClockReading reading = hour_after(first, h);
        const WallSeconds here = local_wall(local, reading);
        local_clock_text(local, use_24_hour, reading, clock, sizeof clock);
        out.append(h == 0 ? "\n    " : ",\n    ").append("{\"local_clock\": ");
        append_json_string(out, clock);
        out.append(", \"local_wall_time\": \"");
        append_iso_minute(out, here);
        out.append("\", \"local_day_part\": \"").append(part_name(day_part(here)));
        out.append("\", \"places\": [");
        for (int i = 0; i < places.count(); ++i) {
            const Location& place = *places.at(i);
            const PlaceTime time = place_time(place, local, reading);
            format_clock_text(time.place, use_24_hour, clock, sizeof clock);
            out.append(i == 0 ? "\n      " : ",\n      ").append("{\"name\": ");
            append_json_string(out, name_bytes(place));
            out.append(", \"clock\": ");
            append_json_string(out, clock);
            out.append(", \"wall_time\": \"");
            append_iso_minute(out, time.place);
            out.append("\", \"wall_time_offset\": \"").append(utc_offset_text(time.place - time.gmt));
            out.append("\", \"day_part\": \"").append(part_name(day_part(time.place))).append("\"}");
        }
        out.append(places.count() == 0 ? "]}" : "\n    ]}");
    }
    out.append(hours == 0 ? "]\n}\n" : "\n  ]\n}\n");
    return out;
}

}  // namespace chronomap::list_tool
