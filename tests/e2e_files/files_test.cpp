// The real program started on a chronomp.dat that is no regular file: it
// starts at once, shows what it could, says why, and leaves the name alone. A
// start also clears away the temporary files of a killed save.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/x_session.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::file_bytes;
using testing_support::wait_for;

class FilesUnderX : public testing_support::XSessionTest {
protected:
    FilesUnderX() : XSessionTest("chronomap-files") {}

    fs::path file() const { return x_.work() / "chronomp.dat"; }
};

struct OddName {
    const char* what;
    std::function<void(const fs::path&)> make;
    fs::file_type type;  // what the name still holds afterwards
};

void PrintTo(const OddName& c, std::ostream* os) { *os << c.what; }

class OddNameUnderX : public FilesUnderX, public ::testing::WithParamInterface<OddName> {};

TEST_P(OddNameUnderX, ProgramStartsSaysWhyAndLeavesTheNameAlone) {
    const OddName& c = GetParam();
    c.make(file());
    Child app = x_.start_program(x_.work());
    // A FIFO opened as a plain file would hold the start up for ever.
    const std::string box = x_.await_window(app.pid(), "Load Error");
    ASSERT_FALSE(box.empty()) << file_bytes(x_.program_log());
    const std::string window = x_.await_window(app.pid(), "Chronomap");
    ASSERT_FALSE(window.empty());
    x_.press(box, "Return");
    ASSERT_TRUE(wait_for([&] { return x_.windows(app.pid(), "Load Error").empty(); }));

    ASSERT_TRUE(x_.exit_by_menu(app.pid(), window));
    EXPECT_EQ(app.exit_code(), 0) << file_bytes(x_.program_log());
    EXPECT_EQ(fs::symlink_status(file()).type(), c.type);
    EXPECT_EQ(fs::status(file()).type(), c.type == fs::file_type::symlink
                                             ? fs::file_type::character
                                             : c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddNameUnderX,
    ::testing::Values(
        OddName{"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                fs::file_type::fifo},
        OddName{"Folder", [](const fs::path& p) { fs::create_directory(p); },
                fs::file_type::directory},
        OddName{"LinkToADevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                fs::file_type::symlink}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FilesUnderX, StartRemovesWhatAKilledSaveLeftAndNothingElse) {
    const fs::path leftover = x_.work() / ".chronomp.dat.tmp-Ab12Cd";
    const fs::path backup = x_.work() / "chronomp.dat.backup";
    std::ofstream(leftover) << "half a save";
    std::ofstream(backup) << "the user's";
    Child app = x_.start_program(x_.work());
    const std::string window = x_.await_window(app.pid(), "Chronomap");
    ASSERT_FALSE(window.empty());
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(file_bytes(backup), "the user's");
    ASSERT_TRUE(x_.exit_by_menu(app.pid(), window));
    EXPECT_EQ(app.exit_code(), 0);
}

}  // namespace
}  // namespace chronomap
