#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/cp1252.h"
#include "text/fold.h"

namespace chronomap::text {
namespace {

struct Case {
    std::string_view utf8;
    std::string_view key;
};

TEST(Fold, CaseAccentsAndPunctuationFallAway) {
    const Case cases[] = {
        {"São Paulo", "sao paulo"},
        {"St. Petersburg", "st petersburg"},
        {"st-petersburg", "st petersburg"},
        {"  Frankfurt am Main  ", "frankfurt am main"},
        {"N'Djamena", "n djamena"},
        {"Zürich", "zurich"},
        {"MÜNCHEN", "munchen"},
        {"Straße", "strasse"},
        {"Ærøskøbing", "aeroskobing"},
        {"Œuvre Šibenik Žilina Ÿ", "oeuvre sibenik zilina y"},
        {"Þórshöfn", "thorshofn"},
        {"Reykjavík, Höfuðborgarsvæðið", "reykjavik hofudborgarsvaedid"},
        {"Ciudad Juárez", "ciudad juarez"},
        {"100 Mile House", "100 mile house"},
        {"a×b÷c", "a b c"},
        {"€5 ... ¿qué?", "5 que"},
        {"", ""},
        {"--.,", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fold(utf8_to_cp1252(c.utf8)), c.key) << c.utf8;
    }
}

TEST(Fold, ControlAndUnassignedBytesSeparateWords) {
    EXPECT_EQ(fold(std::string_view("a\tb\0c\x81" "d\x7F" "e", 9)), "a b c d e");
}

// Every byte gives either nothing or lower-case ASCII letters and digits, so a
// key is plain ASCII whatever the name held.
TEST(Fold, EveryByteFoldsToAsciiLettersDigitsOrNothing) {
    for (int b = 0; b < 256; ++b) {
        const std::string key = fold(std::string(1, static_cast<char>(b)));
        for (const char c : key) {
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << b;
        }
    }
}

TEST(Fold, AppendsAfterWhatIsThereWithoutALeadingBlank) {
    std::string out = "x|";
    append_fold(out, utf8_to_cp1252(" ,Genève"));
    EXPECT_EQ(out, "x|geneve");
}

}  // namespace
}  // namespace chronomap::text
