// The desktop ends the running program while it holds a change: each signal,
// with and without a dialog open, the session's logout and a display that
// dies. The change is in chronomp.dat afterwards.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/session_manager.h"
#include "tests/support/x_session.h"
#include "zone/location.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::file_bytes;
using testing_support::wait_for;

constexpr const char* kDialogTitle = "Location Time Zone Setup";

class EndingUnderX : public testing_support::XSessionTest {
protected:
    EndingUnderX() : XSessionTest("chronomap-ending") {}

    fs::path file() const { return x_.work() / "chronomp.dat"; }

    // The window, once it shows.
    std::string await_main_window(Child& app) {
        const std::string window = x_.await_window(app.pid(), "Chronomap");
        EXPECT_FALSE(window.empty()) << "the main window never showed";
        return window;
    }

    // Opens the Location dialog and types a name into it.
    bool open_dialog_with(const std::string& window, Child& app, const std::string& name) {
        x_.press(window, "ctrl+a");
        const std::string dialog = x_.await_window(app.pid(), kDialogTitle);
        if (dialog.empty()) return false;
        x_.xdotool("windowfocus --sync " + dialog);
        x_.xdotool("type --delay 20 " + name);
        return true;
    }

    // Adds a place and leaves it unsaved.
    bool add_place(const std::string& window, Child& app, const std::string& name) {
        if (!open_dialog_with(window, app, name)) return false;
        x_.xdotool("key Return");
        return wait_for([&] { return x_.windows(app.pid(), kDialogTitle).empty(); });
    }

    // The names of the places in chronomp.dat, Local record last.
    std::vector<std::string> saved_names() const {
        const std::string bytes = file_bytes(file());
        std::vector<std::string> names;
        for (std::size_t at = 4; at + sizeof(Location) <= bytes.size(); at += sizeof(Location)) {
            Location record;
            std::memcpy(&record, bytes.data() + at, sizeof record);
            names.emplace_back(record.name, name_length(record));
        }
        return names;
    }

    std::string program_log() const { return file_bytes(x_.program_log()); }
};

class EndingSignal : public EndingUnderX, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, SavesTheChangeAndEndsWithZero) {
    Child app = x_.start_program(x_.work());
    const std::string window = await_main_window(app);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(add_place(window, app, "Lisbon")) << "the place was not added";
    ASSERT_FALSE(fs::exists(file()));

    ::kill(app.pid(), GetParam());
    EXPECT_EQ(app.exit_code(), 0) << program_log();
    EXPECT_EQ(saved_names(), (std::vector<std::string>{"Lisbon", "Local"}));
}

TEST_P(EndingSignal, RejectsAnOpenDialogAndSavesWhatWasAccepted) {
    Child app = x_.start_program(x_.work());
    const std::string window = await_main_window(app);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(add_place(window, app, "Lisbon")) << "the place was not added";
    ASSERT_TRUE(open_dialog_with(window, app, "Paris")) << "no second dialog";

    ::kill(app.pid(), GetParam());
    EXPECT_EQ(app.exit_code(), 0) << program_log();
    EXPECT_EQ(saved_names(), (std::vector<std::string>{"Lisbon", "Local"}));
}

INSTANTIATE_TEST_SUITE_P(EachSignal, EndingSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST_F(EndingUnderX, SignalWhoseSaveFailsSaysSoAndEndsWithOne) {
    // A link into a folder that is not there: nothing to read, and no save can succeed.
    fs::create_symlink("missing/chronomp.dat", file());
    Child app = x_.start_program(x_.work());
    const std::string window = await_main_window(app);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(add_place(window, app, "Lisbon")) << "the place was not added";

    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.exit_code(), 1);
    const std::string log = program_log();
    EXPECT_NE(log.find("the changes could not be saved to chronomp.dat: No such file or directory"),
              std::string::npos)
        << log;
}

TEST_F(EndingUnderX, SignalLeavesAFileNotReadWholeAndSavesTheChangeBesideIt) {
    fs::create_directory(file());  // present, but nothing can be read from it
    Child app = x_.start_program(x_.work());
    const std::string box = x_.await_window(app.pid(), "Load Error");
    ASSERT_FALSE(box.empty()) << program_log();
    const std::string window = await_main_window(app);
    ASSERT_FALSE(window.empty());
    x_.press(box, "Return");
    ASSERT_TRUE(wait_for([&] { return x_.windows(app.pid(), "Load Error").empty(); }));
    ASSERT_TRUE(add_place(window, app, "Lisbon")) << "the place was not added";

    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.exit_code(), 0) << program_log();
    EXPECT_TRUE(fs::is_directory(file()));
    fs::path recovered;
    for (const auto& entry : fs::directory_iterator(x_.work()))
        if (entry.path().filename().string().rfind("chronomp.dat.recovered-", 0) == 0)
            recovered = entry.path();
    ASSERT_FALSE(recovered.empty()) << program_log();
    EXPECT_EQ(file_bytes(recovered).size(), 4u + 2u * sizeof(Location));
    EXPECT_NE(file_bytes(recovered).find("Lisbon"), std::string::npos);
    const std::string log = program_log();
    EXPECT_NE(log.find("chronomp.dat could not be read whole"), std::string::npos) << log;
    EXPECT_NE(log.find(recovered.filename().string()), std::string::npos) << log;
}

TEST_F(EndingUnderX, LogoutSavesTheChangeAndTheSessionsEndClosesTheWindow) {
    testing_support::SessionManager session;
    ASSERT_TRUE(session.start()) << "the session manager could not listen";
    Child app = x_.start_program(
        x_.work(), {"SESSION_MANAGER=" + session.address(),
                    "ICEAUTHORITY=" + (x_.root() / "iceauthority").string()});
    // It waits for the session's answer before it makes its window.
    ASSERT_TRUE(session.await_client()) << "the program did not join the session";
    const std::string window = await_main_window(app);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(add_place(window, app, "Lisbon")) << "the place was not added";

    EXPECT_EQ(session.save_for_logout(), std::optional<bool>(true));
    EXPECT_EQ(saved_names(), (std::vector<std::string>{"Lisbon", "Local"}));
    EXPECT_TRUE(app.running()) << "the logout may yet be cancelled";

    session.tell_to_die();
    EXPECT_EQ(app.exit_code(), 0) << program_log();
    EXPECT_EQ(saved_names(), (std::vector<std::string>{"Lisbon", "Local"}));
}

TEST_F(EndingUnderX, DisplayThatDiesLeavesTheChangeSaved) {
    Child app = x_.start_program(x_.work());
    const std::string window = await_main_window(app);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(add_place(window, app, "Lisbon")) << "the place was not added";

    x_.kill_server();
    EXPECT_EQ(app.exit_code(), 1);
    const std::string log = program_log();
    EXPECT_NE(log.find("The X11 connection broke"), std::string::npos) << log;
    EXPECT_EQ(saved_names(), (std::vector<std::string>{"Lisbon", "Local"}));
}

}  // namespace
}  // namespace chronomap
