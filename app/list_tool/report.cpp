#include "app/list_tool/report.h"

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
std::string json_string_from_8bit(std::string_view bytes) {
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
    return cp1252_to_utf8(escaped);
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
    std::string bytes(name_bytes(place));
    for (char& byte : bytes)
        if (is_control(cp1252_to_unicode(static_cast<unsigned char>(byte)))) byte = '?';
    return cp1252_to_utf8(bytes);
}

std::string json_name(const Location& place) { return json_string_from_8bit(name_bytes(place)); }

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
        out.append(terminal_name(place)).append("\t").append(clock).append("\n");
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
    out.append("{\n  \"local_clock\": ").append(json_string_from_8bit(line));
    zone_status_text(local, use_24_hour, reading, line, sizeof line);
    out.append(",\n  \"zone_status\": ").append(json_string_from_8bit(line));
    out.append(",\n  \"places\": [");
    for (int i = 0; i < places.count(); ++i) {
        const Location& place = *places.at(i);
        char clock[kClockTextSize];
        clock_text(place, local, use_24_hour, reading, clock, sizeof clock);
        const PlaceTime time = place_time(place, local, reading);
        out.append(i == 0 ? "\n    " : ",\n    ");
        out.append("{\"name\": ").append(json_name(place));
        out.append(", \"clock\": ").append(json_string_from_8bit(clock));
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
