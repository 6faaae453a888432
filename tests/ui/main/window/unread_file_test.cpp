// A chronomp.dat that could not be read whole: the window opens with what was
// read, says so, and replaces the file only after the user's yes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QTemporaryDir>

#include "resources/menu.h"
#include "store/ending_save.h"
#include "store/journal.h"
#include "store/read_testing.h"
#include "tests/ui/main/window/window_fixture.h"

namespace chronomap::testing {
namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDYES;

constexpr const char* kReplaceQuestion =
    "Replace chronomp.dat, which could not be read whole, with the places shown?";
constexpr unsigned kReplaceStyle =
    platform::MB_ICONQUESTION | platform::MB_YESNOCANCEL | platform::MB_DEFBUTTON3;
constexpr int kPlaces = 1000;  // more than one read's worth

class UnreadFile : public WindowTest {
protected:
    // chronomp.dat of kPlaces places, its second read failing: the window
    // holds the places of the first.
    MainWindow* open_read_in_part() {
        std::vector<Location> places;
        for (int i = 0; i < kPlaces; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "P%04d", i);
            places.push_back(place(name));
        }
        write_locations(places);
        before = file_bytes();
        store_testing::fail_read_at(2);
        if (open() == nullptr) return nullptr;
        store_testing::fail_read_at(0);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !boxes.empty(); }));
        boxes.clear();
        return window;
    }
    // A confirmed change, so there is something to save.
    void change() {
        window->run_command(resources::IDM_LOCAL_ZONE);
        ASSERT_TRUE(window->dirty());
    }
    void expect_asked(std::size_t at = 0) const {
        ASSERT_GT(boxes.size(), at);
        EXPECT_EQ(boxes[at].text, kReplaceQuestion);
        EXPECT_EQ(boxes[at].caption, "Save");
        EXPECT_EQ(boxes[at].style, kReplaceStyle);
    }

    std::string before;  // chronomp.dat as it was written
};

TEST_F(UnreadFile, WindowOpensWithWhatWasReadAndThenSaysSo) {
    const struct {
        const char* what;
        bool folder;  // else a read that fails part-way
        const char* reason;
    } cases[] = {{"folder", true, "Is a directory"}, {"read error", false, "Input/output error"}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(kLocationsFile);
        boxes.clear();
        if (c.folder) {
            ASSERT_EQ(::mkdir(kLocationsFile, 0755), 0);
        } else {
            std::vector<Location> places(kPlaces, place("Same"));
            write_locations(places);
            store_testing::fail_read_at(2);
        }
        window = MainWindow::create();
        store_testing::fail_read_at(0);
        ASSERT_NE(window, nullptr) << c.what;
        EXPECT_TRUE(boxes.empty()) << c.what << ": the box waits for the window";
        EXPECT_FALSE(window->file_was_read_whole());
        if (c.folder) EXPECT_EQ(window->locations().count(), 0);
        else EXPECT_GT(window->locations().count(), 0) << "what was read is shown";
        EXPECT_LT(window->locations().count(), kPlaces);

        window->set_dialogs(dialogs);
        window->place_and_show(QRect(28, 28, 307, 384));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.empty(); })) << c.what;
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(boxes[0].text, QStringLiteral("chronomp.dat could not be read whole: %1. It will "
                                                "not be replaced unless you say so.")
                                     .arg(QLatin1String(c.reason)))
            << c.what;
        EXPECT_EQ(boxes[0].caption, "Load Error");
        EXPECT_EQ(boxes[0].style, platform::MB_ICONSTOP);
        // Once only: showing the window again says nothing more.
        window->hide();
        window->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.size(), 1u) << c.what;
        delete window;
        window = nullptr;
    }
}

TEST_F(UnreadFile, SaveCutShortAtTheLastRunIsUndoneOrSaysWhereTheOldPlacesAre) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    ::setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    const std::string journals = state.path().toStdString() + "/chronomap";
    write_locations({place("Old")});
    const std::string old_file = file_bytes();
    write_locations({place("New one"), place("New two")});
    const std::string new_file = file_bytes();
    const auto leave_journal = [&] {
        const auto names = store_detail::journal_names(journals, kLocationsFile);
        ASSERT_TRUE(store_detail::publish(
            names.journal, store_detail::encode_journal(store_detail::absolute_path(kLocationsFile),
                                                        old_file, new_file.size(),
                                                        store_detail::checksum(new_file))));
    };

    // Part new, part old: the old places come back, and nothing is said.
    std::string torn = new_file.substr(0, 100) + old_file.substr(100);
    std::ofstream(kLocationsFile, std::ios::binary | std::ios::trunc) << torn;
    leave_journal();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(file_bytes(), old_file);
    EXPECT_EQ(window->locations().count(), 1);
    EXPECT_TRUE(window->file_was_read_whole());
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.empty());
    delete window;
    window = nullptr;

    // They cannot go back (a folder took the name): the window says where
    // they are kept, and replaces nothing unasked.
    std::filesystem::remove(kLocationsFile);
    ASSERT_EQ(::mkdir(kLocationsFile, 0755), 0);
    leave_journal();
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.empty(); }));
    const std::string kept = store_detail::journal_names(journals, kLocationsFile).kept;
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("A save of chronomp.dat was cut short, and its old places could not "
                             "be put back (Is a directory): it may now be damaged. They are kept "
                             "in %1.")
                  .arg(QString::fromStdString(kept)));
    EXPECT_EQ(boxes[0].caption, "Load Error");
    EXPECT_FALSE(window->file_was_read_whole());
    EXPECT_EQ(file_bytes(kept.c_str()), old_file);
    ::unsetenv("XDG_STATE_HOME");
}

TEST_F(UnreadFile, SaveReplacesTheFileOnlyAfterAYes) {
    dialogs.location = accept_unchanged;
    ASSERT_NE(open_read_in_part(), nullptr);
    change();
    for (int answer : {IDCANCEL, IDNO}) {
        boxes.clear();
        answers = {answer};
        window->run_command(resources::IDM_SAVE);
        expect_asked();
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(file_bytes(), before) << answer;
        EXPECT_TRUE(window->dirty()) << answer;
    }
    boxes.clear();
    answers = {IDYES};
    window->run_command(resources::IDM_SAVE);
    expect_asked();
    EXPECT_FALSE(window->dirty());
    EXPECT_TRUE(window->file_was_read_whole());
    const int shown = window->locations().count();
    EXPECT_EQ(file_bytes().size(), 4u + 76u * static_cast<unsigned>(shown + 1));

    // The file is the one shown now: the next save asks nothing.
    boxes.clear();
    change();
    window->run_command(resources::IDM_SAVE);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(window->dirty());
}

TEST_F(UnreadFile, ClosingWithChangesAsksAndOnlyYesReplacesTheFile) {
    dialogs.location = accept_unchanged;
    const struct {
        int answer;
        bool closes;
        bool replaced;
    } cases[] = {{IDCANCEL, false, false}, {IDNO, true, false}, {IDYES, true, true}};
    for (const auto& c : cases) {
        ASSERT_NE(open_read_in_part(), nullptr);
        change();
        answers = {c.answer};
        EXPECT_EQ(window->close(), c.closes) << c.answer;
        expect_asked();
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(window->isVisible(), !c.closes) << c.answer;
        EXPECT_EQ(file_bytes() != before, c.replaced) << c.answer;
        if (c.replaced) {
            EXPECT_EQ(file_bytes().size(),
                      4u + 76u * static_cast<unsigned>(window->locations().count() + 1));
        }
        delete window;
        window = nullptr;
        boxes.clear();
    }
}

TEST_F(UnreadFile, ClosingWithoutChangesAsksNothingAndLeavesTheFile) {
    ASSERT_NE(open_read_in_part(), nullptr);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(file_bytes(), before);
}

TEST_F(UnreadFile, EndingSavesBesideTheFileAndKeepsTheChangesMarked) {
    dialogs.location = accept_unchanged;
    ASSERT_NE(open_read_in_part(), nullptr);
    EXPECT_EQ(window->save_before_ending().outcome, EndingSave::Outcome::nothing_to_save);
    change();
    const EndingSave saved = window->save_before_ending();
    EXPECT_EQ(saved.outcome, EndingSave::Outcome::saved_beside);
    EXPECT_EQ(saved.path.rfind("chronomp.dat.recovered-", 0), 0u) << saved.path;
    EXPECT_EQ(file_bytes(), before);
    EXPECT_EQ(file_bytes(saved.path.c_str()).size(),
              4u + 76u * static_cast<unsigned>(window->locations().count() + 1));
    EXPECT_TRUE(window->dirty()) << "the file itself still waits for the user's yes";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, EndingSaveReplacesAFileReadWhole) {
    dialogs.location = accept_unchanged;
    write_locations({place("Oslo")});
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(window->file_was_read_whole());
    window->run_command(resources::IDM_LOCAL_ZONE);
    const EndingSave saved = window->save_before_ending();
    EXPECT_EQ(saved.outcome, EndingSave::Outcome::saved);
    EXPECT_FALSE(window->dirty());
    EXPECT_EQ(file_bytes().size(), 4u + 76u * 2u);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace chronomap::testing
