// Whether the Local record follows the computer's zone, and what is
// remembered of it. Zones from the system's tzdata are ones whose offsets
// every release agrees on (Berlin, Los Angeles, Tokyo in 2026).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/tzdb/scoped_tz.h"
#include "tzdb/local_follow.h"
#include "tzdb/zone_memory.h"

namespace chronomap::tzdb {
namespace {

using testing::clock_at;
using testing::kSummer;
using testing::kWinter;
using testing::ScopedTz;

// This year's fit of a zone, as the first start in it makes it.
Location fit_of(const std::string& tz, std::time_t at = kWinter) {
    // The record is made before the scoped zone ends, as the return value is built before locals
    // are destroyed.
    const ScopedTz scoped(tz);
    return make_computer_local(ZoneSources::from_environment(), clock_at(at)).record;
}

// Stricter than comparing fields: the bytes behind the name's NUL count too.
bool same_bytes(const Location& a, const Location& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(LocalChoice, FollowsAgreeingRecordsAsksOfOthersAndLeavesUnreadableOrUnchangedZonesAlone) {
    using enum LocalChoice;
    // The rows fix which fact wins. An unreadable zone is kept whatever else holds, agreement wins
    // over a kept pair, and a kept pair stops the question. Agreement with the zone before counts
    // only at a change.
    const struct {
        ZoneMoment moment;
        ZoneFacts facts;
        LocalChoice choice;
    } cases[] = {
        {ZoneMoment::start, {.readable = false, .agrees = true}, keep},
        {ZoneMoment::change, {.readable = false, .agreed_before = true}, keep},
        {ZoneMoment::start, {.readable = true, .same_as_followed = true}, keep},
        {ZoneMoment::start, {.readable = true, .agrees = true}, follow},
        {ZoneMoment::start, {.readable = true, .agrees = true, .pair_kept = true}, follow},
        {ZoneMoment::start, {.readable = true}, ask},
        {ZoneMoment::start, {.readable = true, .pair_kept = true}, keep},
        // At start only agreement with the zone now counts.
        {ZoneMoment::start, {.readable = true, .agreed_before = true}, ask},
        {ZoneMoment::change, {.readable = true, .agreed_before = true}, follow},
        {ZoneMoment::change, {.readable = true, .agrees = true}, follow},
        {ZoneMoment::change, {.readable = true}, ask},
        {ZoneMoment::change, {.readable = true, .pair_kept = true}, keep},
    };
    for (const auto& c : cases) {
        // The index of the row, which works only because c is a reference into the array and not a
        // copy.
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(choose_local(c.moment, c.facts), c.choice);
    }
}

// Each test gets a new fixture and so starts with an empty memory. first_start stores what it
// remembers, but start_in only returns it in the check: a test that wants a later start to know of
// it must assign it to memory itself.
class LocalFollow : public ::testing::Test {
protected:
    // The computer in a zone, checked against its own memory at a moment.
    LocalCheck start_in(const std::string& tz, const Location& record,
                        std::time_t at = kWinter) const {
        // The zone must stay set until check_local returns, since its arguments read the
        // environment and the clock.
        const ScopedTz scoped(tz);
        return check_local(ZoneMoment::start, record, memory, computer_zone_now(ZoneSources::from_environment()),
                           clock_at(at));
    }
    // A first start: the record made for the zone, and remembered.
    Location first_start(const std::string& tz) {
        const ScopedTz scoped(tz);
        const Location made = make_computer_local(ZoneSources::from_environment(), clock_at(kWinter)).record;
        // Done under the same scoped zone as the fit, so that the memory ties the record to the
        // zone it was made for.
        memory = remember_made(memory, computer_zone_now(ZoneSources::from_environment()), made);
        return made;
    }
    ZoneMemory memory;
};

TEST_F(LocalFollow, TheZoneLastFollowedIsNotFittedAgainForTheRecordTakenForIt) {
    const Location berlin = first_start("Europe/Berlin");
    const LocalCheck check = start_in("Europe/Berlin", berlin);
    EXPECT_EQ(check.choice, LocalChoice::keep);
    EXPECT_FALSE(check.changes_record);
    EXPECT_TRUE(check.memory == memory);
    // A fit of Berlin would say 1.0, so the untouched 0.0 shows that the work was skipped.
    EXPECT_EQ(check.fitted.gmt_offset, 0.0f) << "nothing was fitted";
    // A record the memory does not know, as one a crash kept from being saved.
    EXPECT_EQ(start_in("Europe/Berlin", fit_of("Asia/Tokyo")).choice, LocalChoice::ask);
}

TEST_F(LocalFollow, AnAgreeingRecordTakesTodaysRulesAndKeepsItsNameWithoutAWordChangingOnlyWhatDiffers) {
    // Remembering another zone keeps the last-followed shortcut from answering, so the record has
    // to be compared with Berlin itself.
    memory.follow("TZ=Somewhere/Else", fit_of("Asia/Tokyo"));
    // Berlin as it was before 1996: summer time ended on the last Sunday of
    // September, which gives the same offsets in January and July.
    Location old_rules = fit_of("Europe/Berlin");
    // Five bytes, to copy the NUL as well and end the name there.
    std::memcpy(old_rules.name, "Home", 5);
    // Months count from 0: 8 is September here, and the 9 expected below is October.
    set_rule_date(old_rules.dst_end, {kOrdinalLast, 0, 8});
    const LocalCheck refreshed = start_in("Europe/Berlin", old_rules);
    ASSERT_EQ(refreshed.choice, LocalChoice::follow);
    EXPECT_TRUE(refreshed.changes_record);
    EXPECT_STREQ(refreshed.fitted.name, "Home");
    EXPECT_EQ(get_rule_date(refreshed.fitted.dst_end).month, 9);
    EXPECT_EQ(refreshed.memory.followed, "TZ=Europe/Berlin");

    // The memory still names the other zone, as the refreshed one was not stored. The record is
    // thus compared again, and follow comes back with nothing to change.
    const LocalCheck same = start_in("Europe/Berlin", fit_of("Europe/Berlin"));
    EXPECT_EQ(same.choice, LocalChoice::follow);
    EXPECT_FALSE(same.changes_record);
}

// The record switches at midnight, the zone at 02:00: between them the two
// differ by an hour, and the record is still the right one.
TEST_F(LocalFollow, ARightRecordIsNotQuestionedInTheHoursItsMidnightSwitchDiffersFromTheZone) {
    namespace chr = std::chrono;
    // This is 00:30 on 29 March in Berlin. The record switched at 23:00 UTC, half an hour earlier,
    // while the zone switches at 01:00 UTC, an hour and a half later.
    const std::time_t half_past_midnight_on_the_day = chr::system_clock::to_time_t(
        chr::sys_days{chr::year{2026} / chr::March / 28} + chr::hours{23} + chr::minutes{30});
    const Location berlin = fit_of("Europe/Berlin");
    {
        const ScopedTz tz("Europe/Berlin");
        const ClockReading then = clock_at(half_past_midnight_on_the_day);
        // Without this difference the check below would prove nothing, as the record and the
        // computer would agree anyway.
        ASSERT_NE(local_record_offset_at(berlin, then), computer_offset_at(then));
    }
    // The memory is empty here, so keeping the record rests on the comparison and not on a zone
    // already followed.
    const LocalCheck check = start_in("Europe/Berlin", berlin, half_past_midnight_on_the_day);
    EXPECT_EQ(check.choice, LocalChoice::follow);
    EXPECT_FALSE(check.changes_record);
}

TEST_F(LocalFollow, ARecordOfAnotherZoneIsAskedAboutSayingHowFarOffThePlacesAre) {
    const Location berlin = first_start("Europe/Berlin");
    // From +1 to -8 is 9 hours, the figure both texts must give.
    const LocalCheck winter = start_in("America/Los_Angeles", berlin);
    ASSERT_EQ(winter.choice, LocalChoice::ask);
    EXPECT_EQ(winter.question,
              "This computer's clock follows GMT-8.00 (America/Los_Angeles), but the local time "
              "zone is set to GMT+1.00, so every place is shown 9 hours off. Use this computer's "
              "zone?");
    EXPECT_EQ(winter.set_aside,
              "the Local record at GMT+1.00 is set aside, as this computer's clock follows "
              "GMT-8.00 (America/Los_Angeles) and places would be shown 9 hours off; Chronomap "
              "asks which to keep");
    // The fit is already made when the question is put, so a yes can take it as it is.
    EXPECT_EQ(winter.fitted.gmt_offset, -8.0f);
    EXPECT_TRUE(winter.memory == memory);  // nothing is remembered before the answer

    // The moment matters to the figure: in summer Berlin is at +2, so Kolkata's +5:30 is 3 hours
    // 30 minutes away, where winter would give 4 hours 30 minutes.
    const LocalCheck kolkata = start_in("Asia/Kolkata", berlin, kSummer);
    EXPECT_NE(kolkata.question.find("every place is shown 3 hours 30 minutes off"), std::string::npos)
        << kolkata.question;
}

TEST_F(LocalFollow, YesFollowsTheZoneAndNoKeepsTheRecordInItUntilTheZoneChangesOrTheyAgree) {
    const Location berlin = first_start("Europe/Berlin");
    const LocalCheck asked = start_in("America/Los_Angeles", berlin);
    ASSERT_EQ(asked.choice, LocalChoice::ask);

    // The answer gives back a new memory and leaves the fixture's alone, so the no below starts
    // from the same question.
    const ZoneMemory after_yes = answered(asked, berlin, LocalAnswer::take_fit);
    EXPECT_EQ(after_yes.followed, "TZ=America/Los_Angeles");
    EXPECT_TRUE(after_yes.kept.empty());

    memory = answered(asked, berlin, LocalAnswer::keep_record);
    EXPECT_EQ(start_in("America/Los_Angeles", berlin).choice, LocalChoice::keep) << "next start";
    // The same zone reached again by another way is still the kept pair.
    memory.followed.clear();
    // With no followed zone left in the memory, only the kept pair can prevent the question.
    EXPECT_EQ(start_in("America/Los_Angeles", berlin).choice, LocalChoice::keep);
    EXPECT_EQ(start_in("Asia/Tokyo", berlin).choice, LocalChoice::ask) << "another zone";

    // Back home the record agrees again, and the pair is forgotten.
    const LocalCheck home = start_in("Europe/Berlin", berlin);
    EXPECT_EQ(home.choice, LocalChoice::follow);
    EXPECT_TRUE(home.memory.kept.empty());
    // Stored by hand, because the next start must see the memory from which the pair is gone.
    memory = home.memory;
    EXPECT_EQ(start_in("America/Los_Angeles", berlin).choice, LocalChoice::ask);
}

TEST_F(LocalFollow, ATravellersRoundTripIsAskedAtEveryArrivalAndFollowsEachYes) {
    Location record = first_start("Europe/Berlin");
    // Each stop differs from the one before, so the record in hand disagrees at every arrival, on
    // the way home too.
    for (const char* zone : {"America/Los_Angeles", "Europe/Berlin", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        const LocalCheck check = start_in(zone, record);
        ASSERT_EQ(check.choice, LocalChoice::ask);
        // Answered before the record is replaced, so that the call gets the record the question
        // was about.
        memory = answered(check, record, LocalAnswer::take_fit);
        record = check.fitted;
        // Both fits are made for the same winter moment, which is why they can match byte for
        // byte.
        EXPECT_TRUE(same_bytes(record, fit_of(zone)));
        EXPECT_EQ(start_in(zone, record).choice, LocalChoice::keep) << "the next start";
    }
}

TEST_F(LocalFollow, WhileRunningARecordThatAgreedWithTheOldZoneFollowsTheNewOne) {
    const Location berlin = first_start("Europe/Berlin");
    const ScopedTz tz("America/Los_Angeles");
    // Read once and held as a value, so the zones that fit_of sets for itself further down do not
    // alter it.
    const ComputerZoneNow zone = computer_zone_now(ZoneSources::from_environment());
    // The last argument says that the record agreed with the zone just left. The computer is
    // already in the new zone, so the caller has to supply it.
    const LocalCheck followed = check_local(ZoneMoment::change, berlin, memory, zone, clock_at(kWinter), true);
    EXPECT_EQ(followed.choice, LocalChoice::follow);
    EXPECT_TRUE(same_bytes(followed.fitted, fit_of("America/Los_Angeles")));
    // Same zone and memory, but this record did not agree with the old zone, so the change is not
    // followed silently.
    EXPECT_EQ(check_local(ZoneMoment::change, fit_of("Asia/Tokyo"), memory, zone, clock_at(kWinter), false)
                  .choice,
              LocalChoice::ask);
}

TEST_F(LocalFollow, AZoneThatCannotBeReadChangesNothingAndAsksNothing) {
    const Location berlin = first_start("Europe/Berlin");
    const std::string folder = ::testing::TempDir() + "chronomap-unreadable-zone";
    std::filesystem::create_directories(folder);
    // A fifo left by an earlier run would make mkfifo fail, so it is removed first. With no
    // writer, a plain blocking open of the fifo would hang, so the zone reader must get past it
    // without waiting.
    const std::string fifo = folder + "/fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is read.
    std::ofstream(folder + "/junk") << "not a zone";

    for (const std::string& localtime : {fifo, folder + "/junk"}) {
        ZoneSources sources;
        // With no TZ value, the zone has to come from the localtime path.
        sources.tz = std::nullopt;
        sources.localtime = localtime;
        const LocalCheck check =
            check_local(ZoneMoment::start, berlin, memory, computer_zone_now(sources), clock_at(kWinter));
        EXPECT_EQ(check.choice, LocalChoice::keep) << localtime;
        EXPECT_NE(check.unreadable, "") << localtime;
        EXPECT_TRUE(check.memory == memory) << localtime;
        // The Tokyo record would disagree with Berlin, but with no readable zone to compare it
        // with, a hand-set record raises no question either.
        EXPECT_EQ(check_hand_set(fit_of("Asia/Tokyo"), memory, computer_zone_now(sources), clock_at(kWinter))
                      .choice,
                  LocalChoice::keep);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(LocalFollow, AHandSetRecordThatDisagreesIsAskedAboutAndOneThatAgreesIsNot) {
    const ScopedTz tz("UTC");
    const ComputerZoneNow zone = computer_zone_now(ZoneSources::from_environment());
    const Location berlin = fit_of("Europe/Berlin");
    const LocalCheck asked = check_hand_set(berlin, memory, zone, clock_at(kWinter));
    ASSERT_EQ(asked.choice, LocalChoice::ask);
    // This question is put the other way round from the one at start: yes here means keep_record,
    // there it means take_fit. The answers are therefore named by what they do.
    EXPECT_EQ(asked.question,
              "This computer's clock follows GMT+0.00 (UTC). With GMT+1.00 here, every place will "
              "be shown 1 hour off. Keep GMT+1.00?");
    memory = answered(asked, berlin, LocalAnswer::keep_record);
    EXPECT_EQ(check_local(ZoneMoment::start, berlin, memory, zone, clock_at(kWinter)).choice,
              LocalChoice::keep);
    // Clearing the followed zone shows that the answer was also stored as a pair of record and
    // zone.
    memory.followed.clear();
    EXPECT_EQ(check_local(ZoneMoment::start, berlin, memory, zone, clock_at(kWinter)).choice,
              LocalChoice::keep)
        << "kept as a pair";

    // Agreement gives keep here, where a start would give follow: a record just set by hand is
    // left as it is.
    EXPECT_EQ(check_hand_set(fit_of("UTC"), memory, zone, clock_at(kWinter)).choice, LocalChoice::keep);
}

TEST(ZoneMemoryFile, KeepsWhatWasWrittenAndReadsAnythingDamagedAsEmpty) {
    const std::string folder = ::testing::TempDir() + "chronomap-zone-memory";
    // Files of an earlier run would spoil the check that a missing file reads as empty. The
    // folders in the path do not exist either, so writing has to create them.
    std::filesystem::remove_all(folder);
    const std::string path = folder + "/config/chronomap/local-zone";
    EXPECT_TRUE(read_zone_memory(path) == ZoneMemory{}) << "missing";

    ZoneMemory memory;
    Location record = make_default_local();
    // Line breaks in the record and in the zone's key test that neither can break up the lines of
    // the file.
    record.name[20] = '\n';  // bytes behind the NUL survive too
    memory.follow("localtime ../usr/share/zoneinfo/Europe/Berlin 2049:131 17.5", record);
    memory.keep(record, "TZ=odd\nzone with spaces");
    ASSERT_EQ(write_zone_memory(path, memory), 0);
    EXPECT_TRUE(read_zone_memory(path) == memory);
    const ZoneMemory read = read_zone_memory(path);
    ASSERT_TRUE(read.fit);
    EXPECT_TRUE(same_bytes(*read.fit, record));

    std::string bytes;
    {
        // The block closes the stream before the loop below writes to the same path.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Each text has one fault, and one is enough to drop the whole file, not just the bad line.
    // "followed " has 9 characters, so the replaced one is the first hex digit after it.
    const std::string damaged[] = {
        bytes.substr(0, bytes.size() - 1),              // cut short
        bytes.substr(0, bytes.size() / 2),              // cut in a record
        "x" + bytes,                                    // another header
        std::string(bytes).replace(bytes.find("followed ") + 9, 1, "g"),  // not hex
        std::string(bytes).insert(bytes.find("kept"), "kept 00 00\n"),    // a record too short
        std::string(bytes).insert(bytes.find("kept"), "forgotten x y\n"),
    };
    for (const std::string& text : damaged) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        EXPECT_TRUE(read_zone_memory(path) == ZoneMemory{}) << text;
    }
    std::filesystem::remove_all(folder);
}

TEST(ZoneMemoryFile, LivesInTheUsersConfigFolderAndKeepsOnlyTheLatestPairs) {
    EXPECT_EQ(zone_memory_path("/x/config", "/home/u"), "/x/config/chronomap/local-zone");
    // A relative config folder is passed over as if none were set, and the home folder is used.
    EXPECT_EQ(zone_memory_path("relative", "/home/u"), "/home/u/.config/chronomap/local-zone");
    EXPECT_EQ(zone_memory_path("", "/home/u"), "/home/u/.config/chronomap/local-zone");
    EXPECT_EQ(zone_memory_path(nullptr, nullptr), "");

    ZoneMemory memory;
    Location record = make_default_local();
    // The loop includes the limit itself, so it keeps one pair more than fits and the oldest, zone
    // 0, has to go. The record is the same throughout, so the pairs differ by zone alone.
    for (std::size_t k = 0; k <= kMaxKeptPairs; ++k) memory.keep(record, "zone " + std::to_string(k));
    EXPECT_EQ(memory.kept.size(), kMaxKeptPairs);
    EXPECT_FALSE(memory.keeps(record, "zone 0"));
    EXPECT_TRUE(memory.keeps(record, "zone " + std::to_string(kMaxKeptPairs)));
}

}  // namespace
}  // namespace chronomap::tzdb
