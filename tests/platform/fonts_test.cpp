#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

#include "platform/fonts.h"
#include "tests/support/skip.h"

namespace chronomap::platform {
namespace {

bool installed(const char* family) {
    return QFontDatabase::families().contains(QString::fromLatin1(family), Qt::CaseInsensitive);
}

TEST(FontForCellHeight, TakesTheLargestSizeWhoseLineFitsTheCell) {
    if (!installed("DejaVu Sans") || !installed("DejaVu Sans Mono")) CHRONOMAP_SKIP_MISSING("DejaVu fonts missing");
    struct Case {
        int cell;
        int weight;
        bool fixed;
    };
    // The main window's fonts at 96 pixels per inch, and a height DejaVu cannot reach.
    const Case cases[] = {{14, 600, false}, {14, 400, false}, {13, 500, true}, {17, 400, false},
                          {17, 500, true}};
    for (const Case& c : cases) {
        const QFont font = font_for_cell_height(c.cell, c.weight, c.fixed, c.fixed ? nullptr : "MS Sans Serif");
        EXPECT_LE(QFontMetrics(font).height(), c.cell) << c.cell;
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        EXPECT_GT(QFontMetrics(larger).height(), c.cell) << c.cell;
    }
    // The figure the layout relies on: DejaVu Sans at 12 pixels has a 14-pixel line.
    EXPECT_EQ(font_for_cell_height(14, 400, false, "MS Sans Serif").pixelSize(), 12);
}

// The size is found without loading the face at every candidate size; what
// it finds must still be what measuring every size with QFontMetrics gives.
TEST(FontForCellHeight, FindsTheSizeThatMeasuringEverySizeFinds) {
    if (!installed("DejaVu Sans") || !installed("DejaVu Sans Mono")) CHRONOMAP_SKIP_MISSING("DejaVu fonts missing");
    const auto measured_every_size = [](QFont font, int cell) {
        for (int pixels = cell; pixels > 1; --pixels) {
            font.setPixelSize(pixels);
            if (QFontMetrics(font).height() <= cell) return pixels;
        }
        return 1;
    };
    struct Face {
        int weight;
        bool fixed;
        const char* face;
    };
    const Face faces[] = {{600, false, "MS Sans Serif"}, {400, false, nullptr}, {500, true, nullptr},
                          {700, false, "DejaVu Serif"}};
    for (const Face& f : faces) {
        for (int cell = 1; cell <= 60; ++cell) {
            const QFont font = font_for_cell_height(cell, f.weight, f.fixed, f.face);
            EXPECT_EQ(font.pixelSize(), measured_every_size(font, cell))
                << font.family().toStdString() << " " << f.weight << ", cell " << cell;
        }
    }
}

TEST(FontForCellHeight, MissingFaceFallsBackToDejaVuByName) {
    if (!installed("DejaVu Sans") || !installed("DejaVu Sans Mono")) CHRONOMAP_SKIP_MISSING("DejaVu fonts missing");
    if (installed("MS Sans Serif")) GTEST_SKIP() << "MS Sans Serif is installed here";
    EXPECT_EQ(QFontInfo(font_for_cell_height(14, 600, false, "MS Sans Serif")).family(), "DejaVu Sans");
    const QFont fixed = font_for_cell_height(13, 500, true, nullptr);
    EXPECT_EQ(QFontInfo(fixed).family(), "DejaVu Sans Mono");
    EXPECT_TRUE(QFontInfo(fixed).fixedPitch());
}

TEST(FontForCellHeight, InstalledFaceIsUsed) {
    if (!installed("DejaVu Serif")) CHRONOMAP_SKIP_MISSING("DejaVu Serif missing");
    EXPECT_EQ(QFontInfo(font_for_cell_height(14, 400, false, "DejaVu Serif")).family(), "DejaVu Serif");
}

TEST(FontForCellHeight, DesktopWeightsMapToQtWeights) {
    struct Case {
        int weight;
        QFont::Weight qt;
    };
    const Case cases[] = {{0, QFont::Normal},    {400, QFont::Normal}, {500, QFont::Medium},
                          {600, QFont::DemiBold}, {700, QFont::Bold},   {1000, QFont::Black}};
    for (const Case& c : cases)
        EXPECT_EQ(font_for_cell_height(14, c.weight, false, nullptr).weight(), c.qt) << c.weight;
}

}  // namespace
}  // namespace chronomap::platform
