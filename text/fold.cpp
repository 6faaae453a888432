#include "text/fold.h"

#include <array>

namespace chronomap::text {
namespace {

// Each byte's folded letters, at most two; none for a separator. Held as
// letters, not views: a table of pointers is one the loader must relocate,
// a page written at every start.
struct Letters {
    char text[2];
    unsigned char size;
};

constexpr Letters letters_of(std::string_view text) {
    Letters letters{{'\0', '\0'}, static_cast<unsigned char>(text.size())};
    for (std::size_t i = 0; i < text.size() && i < 2; ++i) letters.text[i] = text[i];
    return letters;
}

constexpr std::array<Letters, 256> make_table() {
    std::array<Letters, 256> t{};
    constexpr std::string_view lower = "abcdefghijklmnopqrstuvwxyz";
    constexpr std::string_view digits = "0123456789";
    for (int i = 0; i < 26; ++i) {
        t['a' + i] = letters_of(lower.substr(i, 1));
        t['A' + i] = letters_of(lower.substr(i, 1));
    }
    for (int i = 0; i < 10; ++i) t['0' + i] = letters_of(digits.substr(i, 1));
    // The upper half: 0xC0..0xDF and 0xE0..0xFF hold the same letters in two
    // cases, except the multiplication and division signs.
    constexpr std::string_view latin1[32] = {
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "ss"};
    for (int i = 0; i < 32; ++i) {
        t[0xC0 + i] = letters_of(latin1[i]);
        t[0xE0 + i] = letters_of(latin1[i]);
    }
    t[0xF7] = letters_of("");
    t[0xFE] = letters_of("th");
    t[0xFF] = letters_of("y");
    t[0x83] = letters_of("f");   // ƒ
    t[0x8A] = letters_of("s");   // Š
    t[0x8C] = letters_of("oe");  // Œ
    t[0x8E] = letters_of("z");   // Ž
    t[0x9A] = letters_of("s");   // š
    t[0x9C] = letters_of("oe");  // œ
    t[0x9E] = letters_of("z");   // ž
    t[0x9F] = letters_of("y");   // Ÿ
    t[0xAA] = letters_of("a");   // ª
    t[0xBA] = letters_of("o");   // º
    return t;
}

constexpr auto kTable = make_table();
// fold_into is given room for two letters a byte.
static_assert([] {
    for (const Letters& letters : kTable)
        if (letters.size > 2) return false;
    return true;
}());

}  // namespace

std::size_t fold_into(char* const out, std::string_view cp1252) {
    // A byte gives at most two letters, and a blank goes only before letters
    // that follow a separator.
    char* at = out;
    bool gap = false;
    for (const char c : cp1252) {
        const Letters& letters = kTable[static_cast<unsigned char>(c)];
        if (letters.size == 0) {
            gap = true;
            continue;
        }
        if (gap && at != out) *at++ = ' ';
        gap = false;
        *at++ = letters.text[0];
        if (letters.size > 1) *at++ = letters.text[1];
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
