// What a screen reader reads of the running program, through AT-SPI: the
// reader (read_tree.py) runs the program on a session bus of its own with the
// AT-SPI bus, and writes the tree it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/locations_file.h"
#include "tests/support/places.h"
#include "tests/support/skip.h"
#include "tests/support/x_session.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::place;

class ScreenReader : public testing_support::XSessionTest {
protected:
    ScreenReader() : XSessionTest("chronomap-a11y", {"dbus-run-session", "faketime"}) {}

    // The lines of the reader's output whose first field is kind, less that field.
    [[nodiscard]] std::vector<std::string> of_kind(const std::string& kind) const {
        std::vector<std::string> found;
        for (const std::string& line : tree)
            if (line.rfind(kind + "\t", 0) == 0) found.push_back(line.substr(kind.size() + 1));
        return found;
    }
    [[nodiscard]] bool has(const std::string& line) const {
        return std::find(tree.begin(), tree.end(), line) != tree.end();
    }

    // The reader, with its options, on the program at Monday 10 July 1995
    // 14:30:20 with its arguments; tree holds what it read.
    void read(const std::vector<std::string>& options, const std::vector<std::string>& arguments) {
        const fs::path out = x_.root() / "tree.txt";
        std::vector<std::string> command{"dbus-run-session", "--", "/usr/bin/python3",
                                         CHRONOMAP_TREE_READER, out.string()};
        command.insert(command.end(), options.begin(), options.end());
        for (const char* part : {"--", "faketime", "1995-07-10 14:30:20", CHRONOMAP_PROGRAM})
            command.push_back(part);
        command.insert(command.end(), arguments.begin(), arguments.end());
        Child reader(command,
                     {"DISPLAY=" + x_.display(), "XDG_RUNTIME_DIR=" + (x_.root() / "runtime").string(),
                      // In the zone of the file's Local record, so that nothing asks about it.
                      "TZ=America/New_York", "XDG_CONFIG_HOME=" + (x_.root() / "config").string(),
                      "WAYLAND_DISPLAY", "QT_ACCESSIBILITY", "NO_AT_BRIDGE"},
                     x_.work(), x_.root() / "reader.log");
        ASSERT_EQ(reader.exit_code(std::chrono::seconds(150)), 0) << "see " << x_.root() / "reader.log";
        tree = testing_support::lines(testing_support::file_bytes(out));
        ASSERT_FALSE(tree.empty()) << "the reader wrote nothing";
        if (tree.front().rfind("skip\t", 0) == 0) CHRONOMAP_SKIP_MISSING(tree.front().substr(5));
        EXPECT_EQ(tree.back(), "done");
    }

    std::vector<std::string> tree;
};

TEST_F(ScreenReader, ReadsTheWindowItsMenusRowsLinesAndTheLocationDialogsLabels) {
    testing_support::write_locations_file(
        x_.work() / "chronomp.dat", {},
        testing_support::with_default_local({place("Tokyo", 9.0f), place("Paris", 1.0f)}));
    // "-reverse" would mirror the menu bar if the toolkit read the command line.
    ASSERT_NO_FATAL_FAILURE(read({}, {"-reverse"}));
    if (IsSkipped()) return;

    EXPECT_EQ(of_kind("frame"), std::vector<std::string>{"Chronomap"});

    // The titles, left to right as the program draws them.
    const std::vector<std::string> menus = of_kind("menu");
    ASSERT_EQ(menus.size(), 3u);
    std::vector<std::string> titles;
    std::vector<int> lefts;
    for (const std::string& m : menus) {
        titles.push_back(m.substr(0, m.find('\t')));
        lefts.push_back(std::stoi(m.substr(m.find('\t') + 1)));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Help"}));
    EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end())) << "mirrored menu bar";
    // Each item: its title's name, its own, and its shortcut without the lining blanks.
    EXPECT_EQ(of_kind("item"),
              (std::vector<std::string>{"File\tSave\tCtrl+S", "File\tExit\t",
                                        "Edit\tAdd\tCtrl+A", "Edit\tChange\tEnter",
                                        "Edit\tDelete\t", "Edit\tLocal Time Zone\t",
                                        "Edit\tDisplay Options\t", "Edit\tPlan a Call...\tCtrl+P",
                                        "Edit\tCopy Plan\tCtrl+C", "Help\tHelp...\t",
                                        "Help\tAbout\t"}));

    EXPECT_EQ(of_kind("list"), std::vector<std::string>{"Places"});
    EXPECT_EQ(of_kind("row"), (std::vector<std::string>{"Paris, 7:30 PM Mon", "Tokyo, 3:30 AM Tue"}));
    EXPECT_EQ(of_kind("text"), std::vector<std::string>{"Find a place"});
    // The box has the keyboard, so the selected row does not say it has it.
    EXPECT_EQ(of_kind("focused"), std::vector<std::string>{"text\tFind a place"});
    EXPECT_TRUE(has("label\tLocal time\t 2:30 PM  Mon"));
    EXPECT_TRUE(has("label\tLocal time zone\tLocal TimeZone: GMT-5.00 Hrs+Daylight Savings"));

    // The dialog's fields by their labels; buttons and the box by their own text.
    EXPECT_EQ(of_kind("dialog"), std::vector<std::string>{"Location Time Zone Setup"});
    std::vector<std::string> labelled;
    for (const std::string& c : of_kind("control")) {
        const std::string kind = c.substr(0, c.find('\t'));
        const std::string rest = c.substr(c.find('\t') + 1);
        const std::string name = rest.substr(0, rest.find('\t'));
        const std::string label = rest.substr(rest.find('\t') + 1);
        const bool by_label = (kind == "combo" || kind == "text") && !label.empty();
        labelled.push_back(kind + " " + (by_label ? label : name));
    }
    for (const char* control :
         {"combo Location:", "text Hours from GMT:", "check Observe Daylight Savings",
          "combo According to:", "combo Start week", "combo Start weekday", "combo Start month",
          "text Start date", "combo End week", "combo End weekday", "combo End month",
          "text End date", "button OK", "button Cancel", "button Help"})
        EXPECT_NE(std::find(labelled.begin(), labelled.end(), control), labelled.end()) << control;
}

// The computer in New York on Monday 10 July 1995; 9:00 on Monday in San
// Francisco is noon there.
TEST_F(ScreenReader, PlanningNineMondayInSanFranciscoReadsEveryRowWithItsWorkingDay) {
    testing_support::write_locations_file(
        x_.work() / "chronomp.dat", {},
        testing_support::with_default_local(
            {place("Bangalore", 5.5f), place("San Francisco", -8.0f, kMethodNorthAmerican),
             place("S\xE3o Paulo", -3.0f)}));
    ASSERT_NO_FATAL_FAILURE(read({"--plan", "San", "9:00", "Monday"}, {}));
    if (IsSkipped()) return;
    EXPECT_EQ(of_kind("frame"), std::vector<std::string>{"Chronomap - planning Mon 10 Jul 12:00 PM"});
    EXPECT_EQ(of_kind("row"), (std::vector<std::string>{
                                  "Bangalore, 9:30 PM Mon, evening",
                                  "San Francisco, 9:00 AM Mon, working hours",
                                  "S\xC3\xA3o Paulo, 1:00 PM Mon, working hours"}));
    EXPECT_TRUE(has("label\tLocal time\tPlan 12:00 PM  Mon"));
}

}  // namespace
}  // namespace chronomap
