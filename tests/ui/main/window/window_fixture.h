// A main window on files of a temporary working folder, with a fixed clock and
// recorded message boxes.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include "platform/message_box_testing.h"
#include "store/files.h"
#include "store/write_testing.h"
#include "list/location_list.h"
#include "tzdb/computer_zone_testing.h"
#include "tzdb/local_follow_testing.h"
#include "ui/main/main_window.h"
#include "zone/alloc.h"
#include "zone/alloc_testing.h"
#include "zone/clock_testing.h"
#include "zone/location.h"
#include "tests/support/locations_file.h"
#include "tests/support/places.h"
#include "tests/support/store_seams.h"
#include "tests/support/tzdb_seams.h"
#include "tests/support/ui_seams.h"

namespace chronomap::testing {

using testing_support::place;

// Monday 10 July 1995, 14:30:20: the default Local record is in daylight saving.
inline constexpr ClockReading kMonday{1995, 6, 10, 14, 30, 20};

inline std::string name_of(const Location* r) {
    return r ? std::string(r->name, name_length(*r)) : std::string("<none>");
}

// The Location dialog's stand-in for OK without a change.
inline std::optional<Location> accept_unchanged(QWidget*, const LocationDialogRequest& r) {
    return r.record;
}

struct Box {
    QString text;
    QString caption;
    unsigned style;
};


class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_dir_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        testing_support::fixed_clock(seams, kMonday);
        // The old fixed default, so that no test depends on this computer's zone.
        testing_support::default_local(seams, [] { return make_default_local(); });
        // Nor does the Local record follow it, or ask about it.
        testing_support::computer_zone(seams, [] { return tzdb::fixed_by_test(); });
        testing_support::count_allocations(seams);
        testing_support::count_file_steps(seams);
        testing_support::message_boxes(seams, 
            [this](QWidget*, const QString& text, const QString& caption, unsigned style) {
                boxes.push_back({text, caption, style});
                if (answers.empty()) return platform::IDOK;
                const int answer = answers.front();
                answers.pop_front();
                return answer;
            });
    }

    void TearDown() override {
        delete window;
        window = nullptr;
        seams.put_back();
        QDir::setCurrent(previous_dir_);
    }

    // chronomp.dat: settings, the places, the default Local record last.
    static void write_locations(const std::vector<Location>& places, Settings settings = {}) {
        testing_support::write_locations_file(kLocationsFile, settings,
                                              testing_support::with_default_local(places));
    }

    static std::string file_bytes(const char* path = kLocationsFile) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static bool exists(const char* path = kLocationsFile) { return QFile::exists(path); }

    // Created, placed as the shell places it at 96 dpi, shown and active.
    MainWindow* open() {
        window = MainWindow::create();
        if (window == nullptr) return nullptr;
        window->set_dialogs(dialogs);
        window->place_and_show(QRect(28, 28, 307, 384));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    QListView* list() const { return window->findChild<QListView*>("listbox"); }
    QLineEdit* box() const { return window->findChild<QLineEdit*>("edit"); }
    QLabel* static_line(const char* description) const {
        for (QLabel* l : window->findChildren<QLabel*>("static"))
            if (l->accessibleDescription() == QLatin1String(description)) return l;
        return nullptr;
    }
    QLabel* clock_line() const { return static_line("Local time"); }
    QLabel* status_line() const { return static_line("Local time zone"); }

    // The selected row as the view's selection model holds it, -1 for none.
    int selection() const {
        const QModelIndexList rows = list()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    std::string selected_name() const {
        const int s = selection();
        return s < 0 ? "<none>" : name_of(window->locations().at(s));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 0; i < window->locations().count(); ++i)
            out.push_back(name_of(window->locations().at(i)));
        return out;
    }
    QRect row_rect(int row) const { return list()->visualRect(list()->model()->index(row, 0)); }

    MainWindow* window = nullptr;
    MainWindow::Dialogs dialogs;  // put in place by open()
    std::vector<Box> boxes;
    std::deque<int> answers;
    testing_support::Seams seams;

private:
    QTemporaryDir dir_;
    QString previous_dir_;
};

// The five places of the type-ahead examples.
inline std::vector<Location> five_places() {
    return {place("Adelaide", 9.5f), place("Berlin", 1.0f), place("Boston", -5.0f),
            place("Brisbane", 10.0f), place("Sydney", 10.0f)};
}

}  // namespace chronomap::testing
