// A laptop's trip under the real program: a first start in Berlin with Tokyo
// listed, then a start in Los Angeles, which asks, and Return takes the
// computer's zone, so Tokyo is shown right.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/places.h"
#include "tests/support/x_session.h"
#include "tests/tzdb/scoped_tz.h"
#include "tzdb/computer_zone.h"
#include "zone/clock.h"
#include "zone/location.h"
#include "zone/wall_time.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::file_bytes;
using testing_support::record_bytes;
using testing_support::wait_for;

class Traveller : public testing_support::XSessionTest {
protected:
    Traveller() : XSessionTest("chronomap-trip") {}

    // The Local record the first start makes in a zone.
    static Location fit_of(const std::string& tz) {
        const tzdb::testing::ScopedTz scoped(tz);
        return tzdb::make_computer_local(tzdb::ZoneSources::from_environment(), read_clock()).record;
    }
    // Saves with Ctrl+S and waits for a file of this size; then exits.
    void save_and_exit(Child& program, const std::string& window, std::size_t size) {
        const fs::path file = x_.work() / "chronomp.dat";
        const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type{};
        x_.press(window, "ctrl+s");
        ASSERT_TRUE(wait_for([&] {
            return fs::exists(file) && fs::file_size(file) == size && fs::last_write_time(file) != before;
        })) << "not saved";
        EXPECT_TRUE(x_.exit_by_menu(program.pid(), window));
        EXPECT_EQ(program.exit_code(), 0);
    }
};

TEST_F(Traveller, BerlinThenLosAngelesAsksAndReturnShowsTokyoRight) {
    const fs::path file = x_.work() / "chronomp.dat";
    {
        std::ofstream out(file, std::ios::binary);
        const Location tokyo = testing_support::place("Tokyo", 9.0f);
        out << std::string(4, '\0') << record_bytes(tokyo);
    }
    {
        Child berlin = x_.start_program(x_.work(), {"TZ=Europe/Berlin"});
        const std::string window = x_.await_window(berlin.pid(), "Chronomap");
        ASSERT_FALSE(window.empty());
        save_and_exit(berlin, window, 4 + 2 * sizeof(Location));
    }
    ASSERT_EQ(file_bytes(file).substr(4 + sizeof(Location)), record_bytes(fit_of("Europe/Berlin")));

    Child la = x_.start_program(x_.work(), {"TZ=America/Los_Angeles"});
    const std::string window = x_.await_window(la.pid(), "Chronomap");
    ASSERT_FALSE(window.empty());
    const std::string question = x_.await_window(la.pid(), "Local Time Zone");
    ASSERT_FALSE(question.empty()) << "no question about the Berlin record";
    x_.press(question, "Return");
    ASSERT_TRUE(wait_for([&] { return x_.windows(la.pid(), "Local Time Zone").empty(); }));
    save_and_exit(la, window, 4 + 2 * sizeof(Location));

    const Location local = [&] {
        Location r;
        std::memcpy(&r, file_bytes(file).data() + 4 + sizeof(Location), sizeof r);
        return r;
    }();
    EXPECT_EQ(record_bytes(local), record_bytes(fit_of("America/Los_Angeles")));
    // Tokyo's clocks are nine hours past UTC, and so is its row now.
    const tzdb::testing::ScopedTz tz("America/Los_Angeles");
    const ClockReading now = read_clock();
    const PlaceTime tokyo = place_time(testing_support::place("Tokyo", 9.0f), local, now);
    EXPECT_EQ(tokyo.place, wall_seconds(now) - tzdb::computer_offset_at(now) + 9 * 3600);
}

}  // namespace
}  // namespace chronomap
