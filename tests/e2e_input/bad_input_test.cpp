// Bad input through the real window on a private X server: 10,000-character
// pastes, control characters and text outside Windows-1252 in the type-ahead
// box, the location field, the hours field and a date field. The program
// neither crashes nor hangs, and chronomp.dat holds what the rules let in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x_session.h"
#include "text/cp1252.h"
#include "zone/location.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;
using testing_support::make_session_folder;
using testing_support::on_path;
using testing_support::spawn;
using testing_support::start_xvfb;
using testing_support::stop;
using testing_support::wait_for;
using namespace std::chrono_literals;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// prefix, then filler up to 10,000 characters.
std::u32string ten_thousand(const std::u32string& prefix, const std::u32string& filler) {
    std::u32string out = prefix;
    while (out.size() < 10000) out += filler;
    out.resize(10000);
    return out;
}

Location place(const char* name, float offset) {
    Location r = make_blank();
    std::strncpy(r.name, name, kNameSize);
    r.gmt_offset = offset;
    return r;
}

std::string raw(const Location& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

class BadInputUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xclip", "timeout"})
            if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
        root_ = make_session_folder("chronomap-input");
        ASSERT_FALSE(root_.empty());
        start_x_server();
        ASSERT_FALSE(display_.empty());

        delta_ = place("Delta", 4);
        delta_.observes_dst = 1;
        delta_.dst_method = kMethodFixed;
        std::memcpy(delta_.dst_start, "apr 2\0\0\0", 8);
        set_fixed_date(delta_.dst_start, {3, 2});
        std::memcpy(delta_.dst_end, "oct 29\0\0", 8);
        set_fixed_date(delta_.dst_end, {9, 29});
        others_ = {place("Alpha", 1), place("Bravo", 2), place("Charlie", 3)};
        file_ = std::string(4, '\0');
        for (const Location& r : others_) file_ += raw(r);
        file_ += raw(delta_) + raw(make_default_local());
    }

    void TearDown() override {
        stop(app_, SIGKILL);
        stop(clipboard_);
        stop(xvfb_);
        if (root_.empty()) return;
        if (HasFailure()) {
            std::fprintf(stderr, "program output kept in %s\n", (root_ / "chronomap.log").c_str());
        } else {
            fs::remove_all(root_);
        }
    }

    void start_x_server() {
        display_ = start_xvfb(xvfb_);
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }

    // Runs a tool against our display, bounded; its output.
    std::string run(const std::string& command, int* status = nullptr) const {
        const std::string line = "DISPLAY=" + display_ + " timeout 20 " + command + " 2>/dev/null";
        FILE* p = ::popen(line.c_str(), "r");
        if (p == nullptr) return "";
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        const int rc = ::pclose(p);
        if (status != nullptr) *status = rc;
        return out;
    }
    std::string xdotool(const std::string& args) const { return run("xdotool " + args); }

    void start_program() {
        std::ofstream(root_ / "work" / "chronomp.dat", std::ios::binary) << file_;
        app_ = spawn({CHRONOMAP_BINARY},
                     {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
                      "XDG_RUNTIME_DIR=" + (root_ / "runtime").string()},
                     root_ / "work", root_ / "chronomap.log");
        main_ = find_window("Chronomap");
        ASSERT_FALSE(main_.empty()) << "the main window never showed";
    }

    // A visible window of the program with exactly this title; waits for it.
    std::string find_window(const std::string& title) const {
        std::string id = xdotool("search --all --sync --onlyvisible --pid " + std::to_string(app_) +
                                 " --name '^" + title + "$'");
        if (const auto nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
        return id;
    }
    bool shows(const std::string& title) const {
        return !xdotool("search --all --onlyvisible --pid " + std::to_string(app_) + " --name '^" + title + "$'")
                    .empty();
    }
    std::size_t visible_windows() const {
        const std::string out = xdotool("search --onlyvisible --pid " + std::to_string(app_) + " .");
        return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
    }
    bool running() const { return app_ > 0 && ::waitpid(app_, nullptr, WNOHANG) == 0; }

    // Keys go to the window with the input focus, as a user's would.
    void keys(const std::string& window, const std::string& names) const {
        xdotool("windowfocus --sync " + window);
        xdotool("key --clearmodifiers " + names);
    }

    // Puts text on the clipboard, owned by xclip, and pastes it with Ctrl+V.
    void paste(const std::string& window, const std::string& text) {
        stop(clipboard_);
        const fs::path file = root_ / "clip.txt";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        clipboard_ = spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", file.string()},
                           {"DISPLAY=" + display_}, "", "");
        ASSERT_TRUE(wait_for([&] { return run("xclip -o -selection clipboard") == text; }))
            << "the clipboard never held the text";
        keys(window, "ctrl+v");
    }

    // Opens the popup list of the focused combo and closes it on its line.
    void pick_current_line(const std::string& dialog) {
        const std::size_t before = visible_windows();
        keys(dialog, "alt+Down");
        ASSERT_TRUE(wait_for([&] { return visible_windows() > before; })) << "no popup list";
        keys(dialog, "Return");
        ASSERT_TRUE(wait_for([&] { return visible_windows() == before; })) << "the popup stayed";
    }

    // Saves with Ctrl+S and gives the new file once it is in place.
    std::string save() {
        const fs::path file = root_ / "work" / "chronomp.dat";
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
        const std::size_t before = visible_windows();
        keys(main_, "alt+f");
        EXPECT_TRUE(wait_for([&] { return visible_windows() > before; })) << "no File menu";
        xdotool("key x");
        int status = -1;
        if (!wait_for([&] { return ::waitpid(app_, &status, WNOHANG) == app_; })) return -1;
        app_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path root_;
    std::string display_;
    pid_t xvfb_ = -1, app_ = -1, clipboard_ = -1;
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
    ASSERT_TRUE(running());

    Location changed = delta_;
    const char stored_name[] = "  ?????? ? Stra\xDF" "e \x80\xE9\t\x01\x1B\x7F\r\n\x9F\x89\x81?Z\xFCrich";
    static_assert(sizeof stored_name - 1 == 36);
    std::memset(changed.name, 0, kNameSize);
    std::memcpy(changed.name, stored_name, 36);
    changed.gmt_offset = -3.25f;
    std::memcpy(changed.dst_start, "aPr  9\0", 7);
    set_fixed_date(changed.dst_start, {3, 9});
    // Its name now sorts first.
    std::string expected = std::string(4, '\0') + raw(changed);
    for (const Location& r : others_) expected += raw(r);
    expected += raw(make_default_local());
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
