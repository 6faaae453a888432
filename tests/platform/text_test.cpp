#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace chronomap::platform {
namespace {

TEST(EightBitText, ReadStopsAtTheFirstNulOrTheLimit) {
    struct Case {
        std::string bytes;
        std::size_t max;
        const char16_t* text;
    };
    const Case cases[] = {
        {std::string("Paris\0XYZ", 9), 9, u"Paris"},  // bytes behind the NUL stay unread
        {"Wellington", 4, u"Well"},                   // no NUL inside the limit
        {"Oslo", 0, u""},
        {"\x80 \xE9t\xE9 \x81", 7, u"\u20AC \u00E9t\u00E9 \u0081"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(from_8bit(c.bytes.data(), c.max), QString::fromUtf16(c.text)) << c.bytes;
    EXPECT_TRUE(from_8bit(nullptr, 10).isEmpty());
}

TEST(EightBitText, EveryByteButNulComesBackUnchanged) {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const QString text = from_8bit(bytes.data(), bytes.size());
    EXPECT_EQ(text.size(), 255);
    EXPECT_EQ(to_8bit(text), bytes);
}

TEST(EightBitText, CharactersTheSetCannotHoldBecomeQuestionMarks) {
    EXPECT_EQ(to_8bit(QString::fromUtf16(u"T\u014Dky\u014D")), "T?ky?");
    EXPECT_EQ(to_8bit(QString::fromUtf16(u"\u6771\u4EAC")), "??");
    // One character outside the basic plane is one mark, not two.
    EXPECT_EQ(to_8bit(QString::fromUtf16(u"a\U0001F30Db")), "a?b");
    EXPECT_EQ(to_8bit(QString(QChar(0xD800))), "?");
    EXPECT_EQ(to_8bit(QString::fromUtf16(u"\u20AC\u2122")), "\x80\x99");
}

}  // namespace
}  // namespace chronomap::platform
