#include <cerrno>
#include <cstring>

#include "store/ending_save.h"
#include "tests/store/store_fixture.h"

namespace chronomap::testing {
namespace {

class SaveForEnding : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        RecordPtr r = allocate_record();
        *r = place("Oslo");
        (void)list.add(std::move(r));
        local = allocate_record();
        *local = local_place("Home", -5);
        expected = locations_file({0, 0}, {place("Oslo"), *local});
        testing_support::fixed_clock(seams, {2026, 2, 28, 14, 5, 9});
    }
    EndingSave save_ending(bool read_whole) {
        return save_for_ending(list, settings, local.get(), read_whole, path.c_str());
    }
    std::string expected;
};

TEST_F(SaveForEnding, FileReadWholeIsReplacedAndNothingIsToBeSaid) {
    write(path, "old");
    const EndingSave saved = save_ending(true);
    EXPECT_EQ(saved.outcome, EndingSave::Outcome::saved);
    EXPECT_EQ(saved.path, path);
    EXPECT_EQ(read(path), expected);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"chronomp.dat"});
    EXPECT_EQ(ending_save_notice(saved), "");
}

TEST_F(SaveForEnding, FileNotReadWholeStaysAndEachRecoveryGetsAFileOfItsOwn) {
    write(path, "damaged");
    const EndingSave first = save_ending(false);
    const EndingSave second = save_ending(false);  // the same second
    EXPECT_EQ(first.outcome, EndingSave::Outcome::saved_beside);
    EXPECT_EQ(first.path, path + ".recovered-20260328-140509");
    EXPECT_EQ(second.path, path + ".recovered-20260328-140509-2");
    EXPECT_EQ(read(path), "damaged");
    EXPECT_EQ(read(first.path), expected);
    EXPECT_EQ(read(second.path), expected);
    const std::string said = ending_save_notice(first);
    EXPECT_NE(said.find("chronomp.dat could not be read whole"), std::string::npos) << said;
    EXPECT_NE(said.find(first.path), std::string::npos) << said;
}

TEST_F(SaveForEnding, FailureKeepsItsReasonForTheReport) {
    path = dir + "/no-such-folder/chronomp.dat";
    const EndingSave saved = save_ending(true);
    EXPECT_EQ(saved.outcome, EndingSave::Outcome::failed);
    EXPECT_EQ(saved.error, ENOENT);
    const std::string said = ending_save_notice(saved);
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find(std::strerror(ENOENT)), std::string::npos) << said;

    store_testing::fail_step_at(2);  // a write
    path = dir + "/chronomp.dat";
    EXPECT_EQ(save_ending(true).error, EIO);

    // Rewritten in place, a failure that cannot put the old bytes back
    // says where they are.
    store_testing::reset();
    write(path, "the old file");
    store_testing::refuse_new_files(true);
    ASSERT_EQ(save_ending(true).outcome, EndingSave::Outcome::saved);
    store_testing::fail_step_at(0);
    ASSERT_EQ(save_ending(true).outcome, EndingSave::Outcome::saved);  // the same length now
    store_testing::fail_steps_from(store_testing::steps());  // closing the file
    const EndingSave damaged = save_ending(true);
    ASSERT_TRUE(damaged.file_damaged);
    ASSERT_FALSE(damaged.old_file_kept.empty());
    EXPECT_NE(ending_save_notice(damaged).find("the old file is kept in " + damaged.old_file_kept),
              std::string::npos);
}

}  // namespace
}  // namespace chronomap::testing
