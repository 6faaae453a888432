#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "platform/ctl3d.h"

namespace chronomap::platform {
namespace {

TEST(Classic3dLook, DialogsGetItOnlyBetweenRegistrationAndItsEnd) {
    EXPECT_FALSE(dialogs_3d());
    auto_subclass_3d_dialogs();  // not registered: no effect
    EXPECT_FALSE(dialogs_3d());
    register_3d_controls();
    EXPECT_FALSE(dialogs_3d());
    auto_subclass_3d_dialogs();
    EXPECT_TRUE(dialogs_3d());
    unregister_3d_controls();
    EXPECT_FALSE(dialogs_3d());
    unregister_3d_controls();  // one too many changes nothing
    EXPECT_FALSE(dialogs_3d());
}

TEST(Classic3dLook, GreyClassicDialogWithItsControls) {
    QDialog dialog;
    auto* button = new QPushButton("OK", &dialog);
    auto* edit = new QLineEdit(&dialog);
    const QColor field = edit->palette().color(QPalette::Base);
    apply_3d_look(&dialog);
    EXPECT_EQ(dialog.style()->name(), "windows");
    EXPECT_EQ(button->style()->name(), "windows");
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(button->palette().color(QPalette::Button), QColor(192, 192, 192));
    EXPECT_EQ(edit->palette().color(QPalette::Base), field);  // fields stay white
}

TEST(Classic3dLook, ControlKeepsItsOwnColours) {
    QListView list;
    const QColor base = list.palette().color(QPalette::Base);
    const QColor highlight = list.palette().color(QPalette::Highlight);
    subclass_3d_control(&list);
    EXPECT_EQ(list.style()->name(), "windows");
    EXPECT_EQ(list.palette().color(QPalette::Base), base);
    EXPECT_EQ(list.palette().color(QPalette::Highlight), highlight);
    subclass_3d_control(nullptr);  // no control: nothing happens
}

}  // namespace
}  // namespace chronomap::platform
