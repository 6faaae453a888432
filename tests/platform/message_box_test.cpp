#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/message_box_testing.h"

namespace chronomap::platform {
namespace {

TEST(MessageBox, StyleBitsChooseIconAndButtons) {
    struct Case {
        unsigned style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    const Case cases[] = {
        {MB_ICONSTOP | MB_OK, QMessageBox::Critical, QMessageBox::Ok},
        {MB_ICONQUESTION | MB_OKCANCEL, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel},
        {MB_ICONQUESTION | MB_YESNOCANCEL, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Ok},
        {MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok},
        {MB_OK, QMessageBox::NoIcon, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        const auto box = make_message_box(nullptr, "Delete this location?", "Confirm", c.style);
        EXPECT_EQ(box->icon(), c.icon) << c.style;
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.style;
        EXPECT_EQ(box->windowTitle(), "Confirm");
        EXPECT_EQ(box->text(), "Delete this location?");
    }
}

TEST(MessageBox, ModalToItsOwnersWindowOrToTheWholeProgram) {
    QWidget owner;
    EXPECT_EQ(make_message_box(&owner, "t", "c", MB_OK)->windowModality(), Qt::WindowModal);
    EXPECT_EQ(make_message_box(nullptr, "t", "c", MB_OK)->windowModality(), Qt::ApplicationModal);
}

// Shows the real box and, once it is up, does to it what the user would.
int answer_real_box(unsigned style, const std::function<void(QMessageBox*)>& act,
                    QWidget* owner = nullptr) {
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && !acted) {
            acted = true;
            act(box);
        }
    });
    poll.start();
    // A box nobody answers must not hang the run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    watchdog.start(5000);
    const int answer = message_box(owner, "The locations could not be saved", "Save", style);
    EXPECT_TRUE(acted);
    return answer;
}

TEST(MessageBox, RealBoxAnswersWhatWasPressed) {
    set_message_box_presenter({});
    struct Case {
        unsigned style;
        std::function<void(QMessageBox*)> act;
        int answer;
        const char* what;
    };
    const auto click_ok = [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); };
    const auto click_cancel = [](QMessageBox* b) { b->button(QMessageBox::Cancel)->click(); };
    const auto escape = [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); };
    const auto enter = [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); };
    const auto close_box = [](QMessageBox* b) { b->close(); };
    const Case cases[] = {
        {MB_ICONQUESTION | MB_OKCANCEL, click_ok, IDOK, "OK"},
        {MB_ICONQUESTION | MB_OKCANCEL, enter, IDOK, "Enter"},
        {MB_ICONQUESTION | MB_OKCANCEL, click_cancel, IDCANCEL, "Cancel"},
        {MB_ICONQUESTION | MB_OKCANCEL, escape, IDCANCEL, "Escape"},
        {MB_ICONQUESTION | MB_OKCANCEL, close_box, IDCANCEL, "close box"},
        {MB_ICONSTOP, escape, IDOK, "Escape on an OK box"},
        {MB_ICONSTOP, close_box, IDOK, "close box on an OK box"},
        {MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2, enter, IDCANCEL, "Enter, Cancel the default"},
        {MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2, click_ok, IDOK, "OK, Cancel the default"},
        {MB_YESNOCANCEL, [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, IDYES, "Yes"},
        {MB_YESNOCANCEL, [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, IDNO, "No"},
        {MB_YESNOCANCEL, enter, IDYES, "Enter on Yes/No/Cancel"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, enter, IDCANCEL, "Enter, Cancel the default"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, escape, IDCANCEL, "Escape on Yes/No/Cancel"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, close_box, IDCANCEL, "close box on Yes/No/Cancel"},
    };
    for (const Case& c : cases) EXPECT_EQ(answer_real_box(c.style, c.act), c.answer) << c.what;
}

TEST(MessageBox, ClosedBoxGivesTheKeyboardBackToItsOwnersWindow) {
    set_message_box_presenter({});
    QWidget dialog;
    auto* field = new QWidget(&dialog);
    field->setFocusPolicy(Qt::StrongFocus);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    answer_real_box(MB_ICONSTOP, [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); }, field);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(MessageBox, PresenterSeesEveryBoxAndChoosesItsAnswer) {
    struct Shown {
        QWidget* owner;
        QString text;
        QString caption;
        unsigned style;
    };
    std::vector<Shown> shown;
    set_message_box_presenter([&](QWidget* owner, const QString& text, const QString& caption, unsigned style) {
        shown.push_back({owner, text, caption, style});
        return IDCANCEL;
    });
    QWidget owner;
    EXPECT_EQ(message_box(&owner, "Delete this location?", "Confirm", MB_ICONQUESTION | MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, &owner);
    EXPECT_EQ(shown[0].text, "Delete this location?");
    EXPECT_EQ(shown[0].caption, "Confirm");
    EXPECT_EQ(shown[0].style, 0x21u);
    EXPECT_TRUE(static_cast<bool>(message_box_presenter()));

    set_message_box_presenter({});
    EXPECT_FALSE(static_cast<bool>(message_box_presenter()));
}

}  // namespace
}  // namespace chronomap::platform
