#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "text/cp1252.h"
#include "tests/support/skip.h"

namespace chronomap {
namespace {

std::string all_bytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

TEST(Cp1252, EveryByteRoundTripsThroughCodePointsAndUtf8) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(unicode_to_cp1252(cp1252_to_unicode(byte)), byte) << b;
    }
    const std::string bytes = all_bytes();
    EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(bytes)), bytes);
}

// The C library's own table is the independent reference for the assigned bytes.
TEST(Cp1252, AssignedBytesMatchTheSystemsWindows1252Table) {
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) CHRONOMAP_SKIP_MISSING("no WINDOWS-1252 converter");
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        std::size_t in_left = 1, out_left = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &in_left, &outp, &out_left) == static_cast<std::size_t>(-1)) continue;
        const char32_t want = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
        EXPECT_EQ(cp1252_to_unicode(static_cast<unsigned char>(b)), want) << std::hex << b;
        ++compared;
    }
    iconv_close(cd);
    EXPECT_EQ(compared, 251);
}

TEST(Cp1252, UnassignedBytesStandForTheirC1Controls) {
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(cp1252_to_unicode(b), static_cast<char32_t>(b));
        EXPECT_EQ(unicode_to_cp1252(b), b);
    }
}

TEST(Cp1252, CharactersOutsideTheSetBecomeQuestionMarks) {
    for (char32_t cp : {char32_t{0x80}, char32_t{0x9F}, char32_t{0x100}, char32_t{0x4E2D},
                        char32_t{0xFFFD}, char32_t{0x1F600}, char32_t{0x110000}}) {
        EXPECT_EQ(unicode_to_cp1252(cp), '?') << std::hex << static_cast<unsigned>(cp);
    }
    EXPECT_EQ(utf8_to_cp1252("\xE4\xB8\xAD\xF0\x9F\x98\x80!"), "?" "?!");
}

TEST(Cp1252, Utf8NamesConvertBothWays) {
    const struct {
        const char* utf8;
        std::string cp1252;
    } cases[] = {
        {"Z\xC3\xBCrich", "Z\xFCrich"},
        {"S\xC3\xA3o Paulo", "S\xE3o Paulo"},
        {"\xE2\x82\xAC 5", "\x80 5"},
        {"\xC5\x93\xE2\x84\xA2\xC5\xB8", "\x9C\x99\x9F"},
        {"", ""},
        {"\xC2\x81", "\x81"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252) << c.utf8;
        EXPECT_EQ(cp1252_to_utf8(c.cp1252), c.utf8) << c.utf8;
    }
    EXPECT_EQ(cp1252_to_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// One '?' for each maximal broken prefix, so text around the damage survives.
TEST(Cp1252, InvalidUtf8BecomesQuestionMarks) {
    const struct {
        std::string in;
        std::string want;
    } cases[] = {
        {"\x80", "?"},                        // lone continuation byte
        {"a\xE2\x82", "a?"},                  // cut off at the end
        {"\xE2\x82x", "?x"},                  // cut off in the middle
        {"\xC0\xAF", "??"},                   // overlong '/'
        {"\xE0\x80\xAF", "???"},              // overlong, three bytes
        {"\xED\xA0\x80", "???"},              // surrogate
        {"\xF4\x90\x80\x80", "????"},         // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", "?????"},    // five-byte form
        {"\xFF\xFE", "??"},
        {"\xE2\x28\xA1", "?(?"},
        {"\xC3\xBC\xC3", "\xFC?"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_to_cp1252(c.in), c.want);
}

// The decoder under utf8_to_cp1252 keeps characters beyond the set whole, so a
// caller can tell a real '?' from one it could not hold.
TEST(Utf8, DecodesToCodePointsWithOneReplacementPerBrokenSequence) {
    EXPECT_EQ(code_points_from_utf8("a\xE2\x82x?\xF0\x9F\x98\x80\xC3\xBC\xC0"),
              (std::u32string{U'a', kReplacementCharacter, U'x', U'?', U'\U0001F600', U'\u00FC',
                              kReplacementCharacter}));
    EXPECT_EQ(code_points_from_utf8(""), std::u32string{});
}

}  // namespace
}  // namespace chronomap
