// Whether the Local record follows the computer's zone: at start, after the
// zone changed under a running program, and when the user sets it by hand.
// The window and chronomap-list take the same choice from here.
#pragma once

#include <string>

#include "tzdb/computer_zone.h"
#include "tzdb/zone_memory.h"
#include "zone/clock.h"
#include "zone/location.h"

namespace chronomap::tzdb {

enum class LocalChoice {
    keep,    // the record stays as it is
    follow,  // the record becomes the zone's fit, without a word
    ask,     // the user says which
};

enum class ZoneMoment { start, change };

// What the choice rests on.
struct ZoneFacts {
    bool readable = false;          // the computer's zone can be read and is whole
    // Its identity is the one last followed, and the record is the fit taken
    // for it or one the user kept in it: nothing needs fitting.
    bool same_as_followed = false;
    bool agrees = false;            // the record agrees with it
    bool agreed_before = false;     // a change: the record agreed with the zone before it
    bool pair_kept = false;         // the user kept this record in this zone
};

[[nodiscard]] LocalChoice choose_local(ZoneMoment moment, const ZoneFacts& facts);

// The computer's zone as it is now, without reading its file.
struct ComputerZoneNow {
    ZoneSources sources;
    std::string identity;
    std::string name;        // for a person; may be empty
    std::string unreadable;  // why it is not followed; empty when it may be
};

// From the guard's sources (computer_zone_guard()): TZ as the user set it, or
// /etc/localtime.
[[nodiscard]] ComputerZoneNow computer_zone_now();
// For these sources; unsafe says why they are not to be read (empty: they are
// looked at here).
[[nodiscard]] ComputerZoneNow computer_zone_now(const ZoneSources& sources);
[[nodiscard]] ComputerZoneNow computer_zone_now(const ZoneSources& sources, std::string unsafe);

// After /etc changed: the C library reads the computer's zone again, or UTC
// when what it names would stall it (guard_computer_zone).
void reread_computer_zone();

// A record agrees with the computer's zone when it is that zone's fit (name
// aside) or gives its offsets on 1 January, 1 July and now.
[[nodiscard]] bool local_agrees(const Location& record, const Location& fit, const ClockReading& now);

struct LocalCheck {
    LocalChoice choice = LocalChoice::keep;
    // follow and ask: the record it would become, the zone's fit under the
    // stored record's name.
    Location fitted{};
    bool changes_record = false;  // follow: a byte of the record changes
    std::string question;         // ask: the question for the user
    std::string set_aside;        // ask: what chronomap-list says when it follows anyway
    std::string unreadable;       // why the zone was not looked at; empty otherwise
    // The memory once the choice is taken (for ask: as it was; see answered).
    ZoneMemory memory;
    std::string zone;  // the identity checked
};

// The choice for a stored Local record. The zone is fitted only when its
// identity, or the record, is not the one remembered. agreed_before is for a change: whether
// the record agreed with the zone before it (checked before the C library
// re-read its zone).
// keeper: as make_computer_local takes it.
[[nodiscard]] LocalCheck check_local(ZoneMoment moment, const Location& record,
                                     const ZoneMemory& memory, const ComputerZoneNow& zone,
                                     const ClockReading& now, bool agreed_before = false,
                                     ComputerZoneKeeper* keeper = nullptr);

enum class LocalAnswer { take_fit, keep_record };

// The memory to write after the user's answer: the fit taken, or the record
// kept in this zone (not asked about again until the zone changes).
[[nodiscard]] ZoneMemory answered(const LocalCheck& check, const Location& record,
                                  LocalAnswer answer);

// A record just made for the computer's zone (a first start): remembered as
// followed, so the next start fits nothing.
[[nodiscard]] ZoneMemory remember_made(const ZoneMemory& memory, const ComputerZoneNow& zone,
                                       const Location& made);

// The record the user set in the Local Time Zone dialog: ask when it
// disagrees with a readable zone; keep (asking nothing) otherwise. A yes to
// its question keeps the record: LocalAnswer::keep_record.
[[nodiscard]] LocalCheck check_hand_set(const Location& record, const ZoneMemory& memory,
                                        const ComputerZoneNow& zone, const ClockReading& now);

}  // namespace chronomap::tzdb
