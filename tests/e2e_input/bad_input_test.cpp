// Bad input through the real window on a private X server: 10,000-character
// pastes, control characters and text outside Windows-1252 in the type-ahead
// box, the location field, the hours field and a date field. The program
// neither crashes nor hangs, and chronomp.dat holds what the rules let in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/places.h"
#include "tests/support/x_session.h"
#include "text/cp1252.h"
#include "zone/location.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::file_bytes;
using testing_support::place;
using testing_support::record_bytes;
using testing_support::wait_for;

// prefix, then filler up to 10,000 characters.
std::u32string ten_thousand(const std::u32string& prefix, const std::u32string& filler) {
    std::u32string out = prefix;
    while (out.size() < 10000) out += filler;
    out.resize(10000);
    return out;
}

class BadInputUnderX : public testing_support::XSessionTest {
protected:
    BadInputUnderX() : XSessionTest("chronomap-input", {"xclip"}) {}

    void SetUp() override {
        XSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;

        delta_ = place("Delta", 4);
        delta_.observes_dst = 1;
        delta_.dst_method = kMethodFixed;
        std::memcpy(delta_.dst_start, "apr 2\0\0\0", 8);
        set_fixed_date(delta_.dst_start, {3, 2});
        std::memcpy(delta_.dst_end, "oct 29\0\0", 8);
        set_fixed_date(delta_.dst_end, {9, 29});
        others_ = {place("Alpha", 1), place("Bravo", 2), place("Charlie", 3)};
        file_ = std::string(4, '\0');
        for (const Location& r : others_) file_ += record_bytes(r);
        file_ += record_bytes(delta_) + record_bytes(make_default_local());
    }

    void start_program() {
        std::ofstream(x_.work() / "chronomp.dat", std::ios::binary) << file_;
        app_ = x_.start_program(x_.work());
        main_ = x_.await_window(app_.pid(), "Chronomap");
        ASSERT_FALSE(main_.empty()) << "the main window never showed";
    }

    std::string find_window(const std::string& title) const { return x_.await_window(app_.pid(), title); }
    bool shows(const std::string& title) const { return !x_.windows(app_.pid(), title).empty(); }
    void keys(const std::string& window, const std::string& names) const { x_.press(window, names); }

    // Puts text on the clipboard, owned by xclip, and pastes it with Ctrl+V.
    void paste(const std::string& window, const std::string& text) {
        clipboard_.stop();
        const fs::path file = x_.root() / "clip.txt";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        clipboard_ = Child({"xclip", "-quiet", "-selection", "clipboard", "-i", file.string()},
                           {"DISPLAY=" + x_.display()}, "", "");
        ASSERT_TRUE(wait_for([&] { return x_.run("xclip -o -selection clipboard") == text; }))
            << "the clipboard never held the text";
        keys(window, "ctrl+v");
    }

    // Opens the popup list of the focused combo and closes it on its line.
    void pick_current_line(const std::string& dialog) {
        const std::size_t before = x_.visible_windows(app_.pid());
        keys(dialog, "alt+Down");
        ASSERT_TRUE(wait_for([&] { return x_.visible_windows(app_.pid()) > before; })) << "no popup list";
        keys(dialog, "Return");
        ASSERT_TRUE(wait_for([&] { return x_.visible_windows(app_.pid()) == before; }))
            << "the popup stayed";
    }

    // Saves with Ctrl+S and gives the new file once it is in place.
    std::string save() {
        const fs::path file = x_.work() / "chronomp.dat";
        struct stat before{};
        ::stat(file.c_str(), &before);
        keys(main_, "ctrl+s");
        EXPECT_TRUE(wait_for([&] {
            struct stat now{};
            return ::stat(file.c_str(), &now) == 0 && now.st_ino != before.st_ino;
        })) << "Ctrl+S put no new file in place";
        return file_bytes(file);
    }

    // File, then Exit; the program's exit status.
    int exit_by_menu() {
        EXPECT_TRUE(x_.exit_by_menu(app_.pid(), main_)) << "no File menu";
        return app_.exit_code().value_or(-1);
    }

    // Killed before the clipboard's owner goes.
    Child clipboard_;
    Child app_;
    std::string main_;
    Location delta_;
    std::vector<Location> others_;
    std::string file_;
};

TEST_F(BadInputUnderX, HugeForeignAndControlPastesAreStoredAsTheRulesSay) {
    start_program();

    // Far wider than the box: it keeps as much of the start as fits, and a
    // paste into the full box adds nothing; cleared, typing finds again.
    paste(main_, utf8_from_code_points(ten_thousand(U"", U"C")));
    paste(main_, utf8_from_code_points(U"\u0416\u0001\U0001F642"));
    keys(main_, "End shift+Home BackSpace");
    keys(main_, "d Return");
    const std::string dialog = find_window("Location Time Zone Setup");
    ASSERT_FALSE(dialog.empty()) << "Enter opened no dialog on the place typed";

    // 39 characters are kept: Cyrillic, an emoji and U+0101 become '?', the
    // Windows-1252 ones their bytes, control characters stay, trailing blanks go.
    const std::u32string name = U"  \u0416\u0451\u043B\u0442\u044B\u0439 \U0001F642 Stra\u00DFe "
                                U"\u20AC\u00E9\t\u0001\u001B\u007F\r\n\u0178\u2030\u0081\u0101"
                                U"Z\u00FCrich   X";
    ASSERT_EQ(name.size(), 40u);
    keys(dialog, "ctrl+a");
    paste(dialog, utf8_from_code_points(ten_thousand(name, U"\u03A9\u2013x ")));
    // Read from its first 19 characters; a 20th would make it no quarter hour.
    const std::u32string hours = U"  -000000000003.250";
    ASSERT_EQ(hours.size(), 19u);
    keys(dialog, "Tab ctrl+a");
    paste(dialog, utf8_from_code_points(ten_thousand(hours + U"1", U"7")));
    // Past the check box to the method, closed again on Fixed Dates: the
    // focus goes to the start date, which keeps 6 characters.
    keys(dialog, "Tab Tab");
    pick_current_line(dialog);
    keys(dialog, "ctrl+a");
    paste(dialog, utf8_from_code_points(ten_thousand(U"aPr  90", U"\u03A9")));
    keys(dialog, "Return");

    ASSERT_TRUE(wait_for([&] { return !shows("Location Time Zone Setup"); }))
        << "the dialog stayed open" << (shows("Dates") ? ": Dates refused" : "")
        << (shows("Time Difference") ? ": Time Difference refused" : "")
        << (shows("Location") ? ": Location refused" : "");
    ASSERT_TRUE(app_.running());

    Location changed = delta_;
    const char stored_name[] = "  ?????? ? Stra\xDF" "e \x80\xE9\t\x01\x1B\x7F\r\n\x9F\x89\x81?Z\xFCrich";
    static_assert(sizeof stored_name - 1 == 36);
    std::memset(changed.name, 0, kNameSize);
    std::memcpy(changed.name, stored_name, 36);
    changed.gmt_offset = -3.25f;
    std::memcpy(changed.dst_start, "aPr  9\0", 7);
    set_fixed_date(changed.dst_start, {3, 9});
    // Its name now sorts first.
    std::string expected = std::string(4, '\0') + record_bytes(changed);
    for (const Location& r : others_) expected += record_bytes(r);
    expected += record_bytes(make_default_local());
    EXPECT_EQ(save(), expected);

    EXPECT_EQ(exit_by_menu(), 0);
}

TEST_F(BadInputUnderX, RefusedPastesShowOneMessageAndStoreNothing) {
    start_program();
    keys(main_, "ctrl+a");
    const std::string dialog = find_window("Location Time Zone Setup");
    ASSERT_FALSE(dialog.empty()) << "Ctrl+A opened no dialog";

    // 10,000 blanks are no name at all.
    paste(dialog, std::string(10000, ' '));
    keys(dialog, "Return");
    std::string box = find_window("Location");
    ASSERT_FALSE(box.empty()) << "no Location message";
    keys(box, "Return");
    ASSERT_TRUE(wait_for([&] { return !shows("Location"); }));
    ASSERT_TRUE(shows("Location Time Zone Setup"));

    // Leading control white space is skipped; 5.1 is no quarter hour.
    keys(dialog, "ctrl+a");
    paste(dialog, "Echo");
    keys(dialog, "Tab ctrl+a");
    paste(dialog, utf8_from_code_points(ten_thousand(U"\t\v\f  5.1", U"0")));
    keys(dialog, "Return");
    box = find_window("Time Difference");
    ASSERT_FALSE(box.empty()) << "no Time Difference message";
    keys(box, "Return");
    ASSERT_TRUE(wait_for([&] { return !shows("Time Difference"); }));

    keys(dialog, "Escape");
    ASSERT_TRUE(wait_for([&] { return !shows("Location Time Zone Setup"); }));
    EXPECT_EQ(save(), file_);
    EXPECT_EQ(exit_by_menu(), 0);
}

}  // namespace
}  // namespace chronomap
