#include <gtest/gtest.h>

#include "app/placement.h"

namespace chronomap::app {
namespace {

TEST(InitialPlacement, OuterEdgesInInchesOfTheScreen) {
    struct Case {
        int x, y;
        QRect outer;
    };
    const Case cases[] = {
        {96, 96, QRect(28, 28, 307, 384)},
        {119, 119, QRect(35, 35, 380, 476)},  // 380.8 cut to 380
        {120, 120, QRect(36, 36, 372, 480)},  // 3.1 inches from 120 up: narrower than at 119
        {144, 96, QRect(43, 28, 446, 384)},   // each direction by its own resolution
    };
    for (const Case& c : cases) EXPECT_EQ(initial_outer_rect(c.x, c.y), c.outer) << c.x << " x " << c.y;
}

}  // namespace
}  // namespace chronomap::app
