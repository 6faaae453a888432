#include <ostream>

#include <gtest/gtest.h>

#include "ui/main/layout.h"

namespace chronomap::layout {
namespace {

struct DpiCase {
    int dpi;
    Metrics m;
    // At a client area of 300 x 400.
    QRect clock_line, type_ahead, list, status_line;
};

void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.dpi << " dpi"; }

class LayoutAtDpi : public ::testing::TestWithParam<DpiCase> {};

TEST_P(LayoutAtDpi, ChildrenRowsAndFontsFollowThePixelsPerInch) {
    const DpiCase& c = GetParam();
    const Metrics m = metrics(c.dpi, c.dpi);
    EXPECT_EQ(m.margin, c.m.margin);
    EXPECT_EQ(m.row_height, c.m.row_height);
    EXPECT_EQ(m.name_column, c.m.name_column);
    EXPECT_EQ(m.name_font_height, c.m.name_font_height);
    EXPECT_EQ(m.line_font_height, c.m.line_font_height);
    EXPECT_EQ(m.time_font_height, c.m.time_font_height);

    const ChildRects r = child_rects(c.dpi, c.dpi, 300, 400);
    EXPECT_EQ(r.clock_line, c.clock_line);
    EXPECT_EQ(r.type_ahead, c.type_ahead);
    EXPECT_EQ(r.list, c.list);
    EXPECT_EQ(r.status_line, c.status_line);
}

// 96: M 19; clock (W-211, 3) 192x15; box (19,20) (W-38)x19; list (19,48)
// (W-38)x(H-76); status (19,H-19) 259x21. At 119 every product is truncated on
// its own (119 x 0.21 = 24.99 gives 24); at 120, 120 x 0.15 comes out 18 in
// double precision.
INSTANTIATE_TEST_SUITE_P(
    Dpi, LayoutAtDpi,
    ::testing::Values(
        DpiCase{96, {19, 16, 129, 14, 14, 13}, QRect(89, 3, 192, 15), QRect(19, 20, 262, 19),
                QRect(19, 48, 262, 324), QRect(19, 381, 259, 21)},
        DpiCase{119, {23, 20, 160, 17, 17, 16}, QRect(39, 4, 238, 19), QRect(23, 24, 254, 23),
                QRect(23, 60, 254, 305), QRect(23, 377, 321, 26)},
        DpiCase{120, {24, 20, 162, 18, 18, 16}, QRect(36, 4, 240, 19), QRect(24, 25, 252, 24),
                QRect(24, 61, 252, 304), QRect(24, 376, 324, 26)}),
    [](const auto& info) { return "At" + std::to_string(info.param.dpi); });

TEST(Layout, MixedResolutionsUseEachAxisForItsOwnLengths) {
    // Widths and lefts from the horizontal resolution, tops and heights from the vertical.
    const ChildRects r = child_rects(120, 96, 300, 400);
    EXPECT_EQ(r.clock_line, QRect(36, 3, 240, 15));
    EXPECT_EQ(r.status_line, QRect(24, 381, 324, 21));
    const Metrics m = metrics(120, 96);
    EXPECT_EQ(m.row_height, 16);
    EXPECT_EQ(m.name_column, 162);
}

}  // namespace
}  // namespace chronomap::layout
