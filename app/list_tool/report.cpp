#include "app/list_tool/report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "text/cp1252.h"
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

void append_terminal_name(std::string& out, const Location& place) {
    char shown[kNameSize];
    const std::string_view bytes = name_bytes(place);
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

// The shortest text that reads back as the same double; finite by construction.
void append_number(std::string& out, double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, error == std::errc{} ? end : text);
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

std::string text_report(const LocationSink& places, const Location& local, bool use_24_hour,
                        const ClockReading& reading) {
    std::string out;
    out.reserve(static_cast<std::size_t>(places.count()) * 64 + 2 * kLineTextSize);
    char line[kLineTextSize];
    local_clock_text(local, use_24_hour, reading, line, sizeof line);
    out.append(line).append("\n");
    for (int i = 0; i < places.count(); ++i) {
        const Location& place = *places.at(i);
        char clock[kClockTextSize];
        clock_text(place, local, use_24_hour, reading, clock, sizeof clock);
        append_terminal_name(out, place);
        out.append("\t").append(clock).append("\n");
    }
    zone_status_text(local, use_24_hour, reading, line, sizeof line);
    out.append(line).append("\n");
    return out;
}

std::string json_report(const LocationSink& places, const Location& local, bool use_24_hour,
                        const ClockReading& reading) {
    std::string out;
    out.reserve(static_cast<std::size_t>(places.count()) * 160 + 4 * kLineTextSize);
    char line[kLineTextSize];
    local_clock_text(local, use_24_hour, reading, line, sizeof line);
    out.append("{\n  \"local_clock\": ");
    append_json_string(out, line);
    zone_status_text(local, use_24_hour, reading, line, sizeof line);
    out.append(",\n  \"zone_status\": ");
    append_json_string(out, line);
    out.append(",\n  \"places\": [");
    for (int i = 0; i < places.count(); ++i) {
        const Location& place = *places.at(i);
        const PlaceTime time = place_time(place, local, reading);
        char clock[kClockTextSize];
        format_clock_text(time.place, use_24_hour, clock, sizeof clock);
        out.append(i == 0 ? "\n    " : ",\n    ");
        out.append("{\"name\": ");
        append_json_string(out, name_bytes(place));
        out.append(", \"clock\": ");
        append_json_string(out, clock);
        out.append(", \"gmt_offset_hours\": ");
        append_number(out, static_cast<double>(offset_seconds(place.gmt_offset)) / 3600.0);
        out.append(", \"daylight_saving\": ").append(time.daylight_saving ? "true" : "false");
        out.append(", \"wall_time\": \"");
        append_iso_minute(out, time.place);
        out.append("\"}");
    }
    out.append(places.count() == 0 ? "]\n}\n" : "\n  ]\n}\n");
    return out;
}

}  // namespace chronomap::list_tool
