// An exit from inside the toolkit (a lost display) still saves the changes.
#include <cerrno>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ending.h"

namespace chronomap::app {
namespace {

EndingSave failed_save() { return {EndingSave::Outcome::failed, "chronomp.dat", ENOSPC}; }

TEST(EndingDeathTest, AnExitWhileArmedSavesAndSaysWhatBecameOfTheChanges) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Ending ending;
            ending.arm(failed_save);
            std::exit(1);
        },
        ::testing::ExitedWithCode(1), "could not be saved to chronomp.dat: No space left on device");
}

TEST(EndingDeathTest, AnExitAfterDisarmingSavesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Ending ending;
            ending.arm([]() -> EndingSave { std::abort(); });
            ending.disarm();
            std::exit(3);
        },
        // The toolkit may warn about the environment; no word of a save may appear.
        ::testing::ExitedWithCode(3), ::testing::Not(::testing::HasSubstr("chronomp.dat")));
}

}  // namespace
}  // namespace chronomap::app
