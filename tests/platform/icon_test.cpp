#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "platform/icon.h"

namespace chronomap::platform {
namespace {

TEST(ProgramIcon, ShowsThePixelsOfTheIconImage) {
    // Compared as drawn: a pixmap keeps its pixels premultiplied.
    const QImage image = QImage(QString::fromLatin1(CHRONOMAP_ICON_IMAGE))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(image.size(), QSize(32, 32));
    const QIcon icon = program_icon();
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    const QImage shown =
        icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Pixel by pixel: the image file also carries a colour space the pixmap does not.
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) differing += shown.pixel(x, y) != image.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace chronomap::platform
