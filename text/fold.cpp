#include "text/fold.h"

#include <array>

namespace chronomap::text {
namespace {

// Each byte's folded letters; empty for a separator.
constexpr std::array<std::string_view, 256> make_table() {
    std::array<std::string_view, 256> t{};
    constexpr std::string_view lower = "abcdefghijklmnopqrstuvwxyz";
    constexpr std::string_view digits = "0123456789";
    for (int i = 0; i < 26; ++i) {
        t['a' + i] = lower.substr(i, 1);
        t['A' + i] = lower.substr(i, 1);
    }
    for (int i = 0; i < 10; ++i) t['0' + i] = digits.substr(i, 1);
    // The upper half: 0xC0..0xDF and 0xE0..0xFF hold the same letters in two
    // cases, except the multiplication and division signs.
    constexpr std::string_view latin1[32] = {
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "ss"};
    for (int i = 0; i < 32; ++i) {
        t[0xC0 + i] = latin1[i];
        t[0xE0 + i] = latin1[i];
    }
    t[0xF7] = "";
    t[0xFE] = "th";
    t[0xFF] = "y";
    t[0x83] = "f";   // ƒ
    t[0x8A] = "s";   // Š
    t[0x8C] = "oe";  // Œ
    t[0x8E] = "z";   // Ž
    t[0x9A] = "s";   // š
    t[0x9C] = "oe";  // œ
    t[0x9E] = "z";   // ž
    t[0x9F] = "y";   // Ÿ
    t[0xAA] = "a";   // ª
    t[0xBA] = "o";   // º
    return t;
}

constexpr auto kTable = make_table();
// fold_into is given room for two letters a byte.
static_assert([] {
    const auto table = make_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].size() > 2) return false;
    return true;
}());

}  // namespace

std::size_t fold_into(char* const out, std::string_view cp1252) {
    // A byte gives at most two letters, and a blank goes only before letters
    // that follow a separator.
    char* at = out;
    bool gap = false;
    for (const char c : cp1252) {
        const std::string_view letters = kTable[static_cast<unsigned char>(c)];
        if (letters.empty()) {
            gap = true;
            continue;
        }
        if (gap && at != out) *at++ = ' ';
        gap = false;
        *at++ = letters[0];
        if (letters.size() > 1) *at++ = letters[1];
    }
    return static_cast<std::size_t>(at - out);
}

void append_fold(std::string& out, std::string_view cp1252) {
    const std::size_t start = out.size();
    out.resize(start + 2 * cp1252.size());
    out.resize(start + fold_into(out.data() + start, cp1252));
}

std::string fold(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    append_fold(out, cp1252);
    return out;
}

}  // namespace chronomap::text
