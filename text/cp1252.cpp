#include "text/cp1252.h"

namespace chronomap {

namespace {

// 0x80..0x9F. The five bytes the set leaves unassigned stand for the C1 control
// of the same value, so every byte survives a round trip.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char32_t cp1252_to_unicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

unsigned char unicode_to_cp1252(char32_t code_point) {
    if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF))
        return static_cast<unsigned char>(code_point);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == code_point) return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

std::string utf8_from_code_points(std::u32string_view code_points) {
    std::string out;
    for (const char32_t cp : code_points) append_utf8(out, cp);
    return out;
}

void append_cp1252_as_utf8(std::string& out, std::string_view bytes) {
    for (char c : bytes) append_utf8(out, cp1252_to_unicode(static_cast<unsigned char>(c)));
}

std::string cp1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_cp1252_as_utf8(out, bytes);
    return out;
}

std::u32string code_points_from_utf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const std::size_t n = utf8.size();
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            out += lead;
            ++i;
            continue;
        }
        // Well-formed sequences only: no overlong forms, no surrogates, nothing past
        // U+10FFFF. A broken sequence becomes one U+FFFD for its longest valid prefix.
        int length = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2; cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3; cp = lead & 0x0F;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4; cp = lead & 0x07;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            out += kReplacementCharacter;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < length; ++k, ++j) {
            const unsigned char lo_k = k == 1 ? lo : 0x80;
            const unsigned char hi_k = k == 1 ? hi : 0xBF;
            if (j >= n || byte(j) < lo_k || byte(j) > hi_k) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (byte(j) & 0x3F);
        }
        out += ok ? cp : kReplacementCharacter;
        i = j;
    }
    return out;
}

std::string utf8_to_cp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char32_t cp : code_points_from_utf8(utf8))
        out += static_cast<char>(unicode_to_cp1252(cp));
    return out;
}

}  // namespace chronomap
