#include "tzdb/local_follow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "text/numtext.h"
#include "tzdb/local_follow_testing.h"

namespace chronomap::tzdb {

namespace {

std::string gmt_text(float hours) {
    char text[48];
    format_c(text, sizeof text, "GMT%+.2f", std::isfinite(hours) ? static_cast<double>(hours) : 0.0);
    return text;
}

std::string zone_text(const Location& fit, const std::string& name) {
    return gmt_text(fit.gmt_offset) + (name.empty() ? "" : " (" + name + ")");
}

std::string duration_text(std::int64_t seconds) {
    const std::int64_t minutes_in_all = std::llabs(seconds) / 60;
    const std::int64_t hours = minutes_in_all / 60, minutes = minutes_in_all % 60;
    auto count = [](std::int64_t n, const char* one) {
        return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    if (minutes == 0) return count(hours, "hour");
    if (hours == 0) return count(minutes, "minute");
    return count(hours, "hour") + " " + count(minutes, "minute");
}

// How far off the places are with the record instead of the zone: now, or
// when they agree now, at the worst of 1 January and 1 July.
struct Gap {
    std::int64_t seconds = 0;
    bool now = true;
};

Gap gap_between(const Location& record, const Location& fit, const ClockReading& now) {
    Gap gap{local_record_offset_at(fit, now) - local_record_offset_at(record, now), true};
    if (gap.seconds != 0) return gap;
    gap.now = false;
    for (const int month : {0, 6}) {
        const ClockReading noon{now.year, month, 1, 12, 0, 0};
        const std::int64_t then = local_record_offset_at(fit, noon) - local_record_offset_at(record, noon);
        if (std::llabs(then) > std::llabs(gap.seconds)) gap.seconds = then;
    }
    return gap;
}

ComputerZoneSource& installed_source() {
    static ComputerZoneSource source;
    return source;
}

Location named_as(const Location& fit, const Location& record) {
    Location fitted = fit;
    std::memcpy(fitted.name, record.name, sizeof fitted.name);
    fitted.is_local = record.is_local;
    return fitted;
}

}  // namespace

LocalChoice choose_local(ZoneMoment moment, const ZoneFacts& facts) {
    if (!facts.readable || facts.same_as_followed) return LocalChoice::keep;
    if (facts.agrees || (moment == ZoneMoment::change && facts.agreed_before))
        return LocalChoice::follow;
    return facts.pair_kept ? LocalChoice::keep : LocalChoice::ask;
}

ComputerZoneNow computer_zone_now(const ZoneSources& sources, std::string unsafe) {
    ComputerZoneNow zone;
    zone.sources = sources;
    zone.unreadable = std::move(unsafe);
    zone.identity = zone_identity(sources);
    zone.name = zone_name(sources);
    return zone;
}

void set_computer_zone_source(ComputerZoneSource source) { installed_source() = std::move(source); }

ComputerZoneNow fixed_by_test() {
    ComputerZoneNow zone;
    zone.identity = "fixed by a test";
    zone.unreadable = "the computer's zone is fixed by a test";
    return zone;
}

ComputerZoneNow computer_zone_now(const ZoneSources& sources) {
    return computer_zone_now(sources, unsafe_zone_source(sources));
}

ComputerZoneNow computer_zone_now() {
    if (const ComputerZoneSource& source = installed_source()) return source();
    // The guard has just looked at what the sources name.
    const ComputerZoneGuard& guard = computer_zone_guard();
    return computer_zone_now(guard.sources, guard.unsafe);
}

void reread_computer_zone() {
    if (installed_source()) {
        // A test's zone: TZ as the test set it, read again.
        const char* tz = std::getenv("TZ");
        const std::string kept = tz != nullptr ? tz : "";
        set_clock_zone(tz != nullptr ? kept.c_str() : nullptr);
        return;
    }
    (void)guard_computer_zone();
}

bool local_agrees(const Location& record, const Location& fit, const ClockReading& now) {
    return same_clock_fields(record, fit) || gives_computer_offsets(record, now);
}

LocalCheck check_local(ZoneMoment moment, const Location& record, const ZoneMemory& memory,
                       const ComputerZoneNow& zone, const ClockReading& now, bool agreed_before,
                       ComputerZoneKeeper* keeper) {
    LocalCheck check;
    check.memory = memory;
    check.zone = zone.identity;
    check.unreadable = zone.unreadable;
    ZoneFacts facts;
    facts.readable = zone.unreadable.empty();
    facts.same_as_followed =
        facts.readable && zone.identity == memory.followed &&
        ((memory.fit && same_clock_fields(record, *memory.fit)) || memory.keeps(record, zone.identity));
    facts.agreed_before = agreed_before;
    if (facts.readable && !facts.same_as_followed) {
        const DefaultLocal made = make_computer_local(zone.sources, now, keeper);
        check.unreadable = made.unreadable;
        facts.readable = made.unreadable.empty();
        check.fitted = named_as(made.record, record);
        facts.agrees = local_agrees(record, made.record, now);
        facts.pair_kept = memory.keeps(record, zone.identity);
    }
    check.choice = choose_local(moment, facts);
    if (!facts.readable || facts.same_as_followed) return check;

    check.memory.follow(zone.identity, check.fitted);
    if (check.choice == LocalChoice::follow) {
        check.changes_record = std::memcmp(&check.fitted, &record, sizeof record) != 0;
        check.memory.forget(record);
    } else if (check.choice == LocalChoice::ask) {
        check.memory = memory;
        const Gap gap = gap_between(record, check.fitted, now);
        const std::string off = duration_text(gap.seconds);
        check.question = "This computer's clock follows " + zone_text(check.fitted, zone.name) +
                         ", but the local time zone is set to " + gmt_text(record.gmt_offset) +
                         (gap.now ? ", so every place is shown " + off + " off."
                                  : ", so places are shown " + off + " off for part of the year.") +
                         " Use this computer's zone?";
        check.set_aside = "the Local record at " + gmt_text(record.gmt_offset) +
                          " is set aside, as this computer's clock follows " +
                          zone_text(check.fitted, zone.name) + " and places would be shown " + off +
                          " off; Chronomap asks which to keep";
    }
    return check;
}

ZoneMemory answered(const LocalCheck& check, const Location& record, LocalAnswer answer) {
    ZoneMemory memory = check.memory;
    // Followed either way: the same zone at the next start asks nothing.
    memory.follow(check.zone, check.fitted);
    if (answer == LocalAnswer::take_fit) {
        memory.forget(record);
    } else {
        memory.keep(record, check.zone);
    }
    return memory;
}

ZoneMemory remember_made(const ZoneMemory& memory, const ComputerZoneNow& zone,
                         const Location& made) {
    ZoneMemory remembered = memory;
    if (zone.unreadable.empty()) remembered.follow(zone.identity, made);
    return remembered;
}

LocalCheck check_hand_set(const Location& record, const ZoneMemory& memory,
                          const ComputerZoneNow& zone, const ClockReading& now) {
    LocalCheck check;
    check.memory = memory;
    check.zone = zone.identity;
    check.unreadable = zone.unreadable;
    if (!zone.unreadable.empty()) return check;
    const DefaultLocal made = make_computer_local(zone.sources, now);
    check.unreadable = made.unreadable;
    if (!made.unreadable.empty()) return check;
    check.fitted = named_as(made.record, record);
    if (local_agrees(record, made.record, now)) {
        // Set to agree: what was kept for it no longer applies.
        check.memory.follow(zone.identity, check.fitted);
        check.memory.forget(record);
        return check;
    }
    check.choice = LocalChoice::ask;
    const Gap gap = gap_between(record, check.fitted, now);
    const std::string here = gmt_text(record.gmt_offset);
    check.question = "This computer's clock follows " + zone_text(check.fitted, zone.name) +
                     ". With " + here + " here, every place will be shown " +
                     duration_text(gap.seconds) + " off" +
                     (gap.now ? "" : " for part of the year") + ". Keep " + here + "?";
    return check;
}

}  // namespace chronomap::tzdb
