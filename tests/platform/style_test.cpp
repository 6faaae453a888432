#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

#include "platform/style.h"

namespace chronomap::platform {
namespace {

// The application starts with the desktop's style; it is given back to the
// other tests.
class DesktopStyleTest : public ::testing::Test {
protected:
    void SetUp() override { desktop_ = QApplication::style()->name(); }
    void TearDown() override { QApplication::setStyle(desktop_); }

    QString desktop_;
};

TEST_F(DesktopStyleTest, LooksLikeTheDesktopsStyle) {
    use_desktop_style();
    const QPointer<QStyle> desktop = QStyleFactory::create(desktop_);
    ASSERT_FALSE(desktop.isNull());
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth),
              desktop->pixelMetric(QStyle::PM_DefaultFrameWidth));
    EXPECT_EQ(QApplication::style()->standardPalette(), desktop->standardPalette());
    delete desktop.data();
}

TEST_F(DesktopStyleTest, TheMenuBarsOverflowIconIsTheDesktopsWhenDrawn) {
    use_desktop_style();
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    ASSERT_FALSE(icon.isNull());
    QStyle* desktop = QStyleFactory::create(desktop_);
    ASSERT_NE(desktop, nullptr);
    const QIcon expected = desktop->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    EXPECT_EQ(icon.availableSizes(), expected.availableSizes());
    EXPECT_EQ(icon.pixmap(16).toImage(), expected.pixmap(16).toImage());
    delete desktop;
}

}  // namespace
}  // namespace chronomap::platform
