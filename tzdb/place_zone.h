// Which records stand for a real zone, and the clocks of places with those
// records at the zone's exact time. Every other record keeps the record
// arithmetic of zone/wall_time.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tzdb/computer_zone.h"
#include "tzdb/fit.h"
#include "tzdb/name_index.h"
#include "tzdb/tzif.h"
#include "tzdb/zone_time.h"
#include "zone/clock.h"
#include "zone/location.h"
#include "zone/wall_time.h"

namespace chronomap::tzdb {

// How many years before the current one a record's fit may come from.
constexpr int kFitYearsBack = 10;

struct Standing {
    // "Europe/London", in the NameIndex or the kept file (while the PlaceZones
    // holds it, as the times below); empty: the record is the user's own.
    std::string_view zone;
    // The zone, held by the ZoneCache or the PlaceZones; from a kept file
    // (PlaceZones::keep_in) it holds the times of the year and one either side only.
    ZoneTimes times;
    // The record is a fit of an earlier year only: the zone's rules have changed since.
    bool rules_changed = false;

    [[nodiscard]] bool stands() const { return !zone.empty(); }
};

// Whether two records give the same clocks by their fields: the offset, and
// where daylight saving is observed, its method and the dates it keeps.
[[nodiscard]] bool same_zone_fields(const Location& a, const Location& b);

// How a kept file knows a record: by all its bytes, in 64 bits. What a record
// stands for follows from its name and zone fields, and two records alike in
// every byte are alike in both; bytes past the name's NUL only make a record
// an entry of its own.
[[nodiscard]] inline std::uint64_t kept_record_key(const Location& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    // Two words at a time, each xored with a constant of its own, multiplied
    // to 128 bits and folded: every bit of both reaches the whole result.
    constexpr std::uint64_t kSeeds[2] = {0xA0761D6478BD642Fu, 0xE7037ED1A0B428DBu};
    auto mum = [](std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
        __extension__ typedef unsigned __int128 Wide;  // a compiler's own type
        const Wide product = static_cast<Wide>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
        // The same from four 32-bit products, where there is no 128-bit type.
        const std::uint64_t a_low = a & 0xFFFFFFFFu, a_high = a >> 32, b_low = b & 0xFFFFFFFFu, b_high = b >> 32;
        const std::uint64_t low_low = a_low * b_low, low_high = a_low * b_high, high_low = a_high * b_low;
        const std::uint64_t middle = (low_low >> 32) + (low_high & 0xFFFFFFFFu) + (high_low & 0xFFFFFFFFu);
        const std::uint64_t low = (middle << 32) | (low_low & 0xFFFFFFFFu);
        const std::uint64_t high = a_high * b_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32);
        return low ^ high;
#endif
    };
    static_assert(sizeof(Location) == 9 * 8 + 4);
    // Each word loaded where it lies; the last is four bytes and four zeros.
    auto word = [bytes](int k) {
        std::uint64_t w;
        std::memcpy(&w, bytes + 8 * k, 8);
        return w;
    };
    std::uint32_t tail;
    std::memcpy(&tail, bytes + 72, 4);
    // Written out: -O2 keeps a loop of four as a loop, for each of 862 places.
    std::uint64_t hash = 0x8EBC6AF09C88C6E3u;
    hash = mum(word(0) ^ kSeeds[0] ^ hash, word(1) ^ kSeeds[1]);
    hash = mum(word(2) ^ kSeeds[0] ^ hash, word(3) ^ kSeeds[1]);
    hash = mum(word(4) ^ kSeeds[0] ^ hash, word(5) ^ kSeeds[1]);
    hash = mum(word(6) ^ kSeeds[0] ^ hash, word(7) ^ kSeeds[1]);
    hash = mum(word(8) ^ kSeeds[0] ^ hash, std::uint64_t{tail} ^ kSeeds[1]);
    return mum(hash ^ sizeof(Location), 0x589965CC75374CC3u);
}

// Works out what records stand for, with every fit kept per zone and year.
class PlaceZones final : public ComputerZoneKeeper {
public:
    // Neither is owned; index may be null (then no record stands for a zone).
    PlaceZones(ZoneCache& zones, const NameIndex* index) : zones_(zones), index_(index) {}

    // A record stands for zone Z when its name is a known place of Z and its
    // zone fields are Z's fit for the year or one of the kFitYearsBack before.
    [[nodiscard]] Standing classify(const Location& record, int year);

    // The same in two steps, for one who asks for each zone's times once:
    // which zone the record stands for, then its times (not standing when the
    // zone cannot be read).
    struct Match {
        std::size_t number = 0;  // the index's
        bool rules_changed = false;
    };
    [[nodiscard]] std::optional<Match> match(const Location& record, int year) {
        // Most runs ask for the records the kept file holds, in its order:
        // the next one there is looked at first, here, for a long list's sake.
        if (as_remembered_ && next_remembered_ < remembered_count_ && keeps(year)) {
            Remembered held;
            std::memcpy(&held, remembered_ + next_remembered_ * sizeof held, sizeof held);
            if (held.key == kept_record_key(record) && held.zone <= zone_count()) {
                ++next_remembered_;
                ++asked_;
                if (held.zone == 0) return std::nullopt;
                return Match{held.zone - 1, held.rules_changed != 0};
            }
        }
        return match_otherwise(record, year);
    }
    [[nodiscard]] Standing standing(const Match& match, int year);
    // "Europe/London" for a match's number.
    [[nodiscard]] std::string_view zone_name(std::size_t number) const {
        return kept_for_index_ ? kept_zone_name(number) : index_->zone_name(number);
    }
    // The zone's offset at the instant; none when it cannot be read. With a
    // kept file, each zone's offset is kept with the instants it holds
    // between, so a run inside them reads none of the zone's times.
    [[nodiscard]] std::optional<ZoneOffset> offset_at(const Match& match, int year, std::int64_t utc);

    // The zone files changed: read them and fit them anew.
    void forget();

    // Fitting takes most of a millisecond a zone: a program that starts for
    // one look (chronomap-list) keeps the fits, and each zone's times from the
    // year before to the year after, in a file of its own. What the file holds
    // is taken only while the zoneinfo folder is the one it was made from.
    void keep_in(std::string path, int year);
    // Writes the file when something was added to it since; a failure only
    // costs the next run the fitting.
    void save();

    // The computer's zone, fitted over any offset as make_computer_local fits
    // it, with the fit kept in the same file. Its data need be no zone of the
    // index (a copied /etc/localtime, a TZ rule): its fits are kept by what
    // the data holds.
    [[nodiscard]] ZoneFit computer_fit(const TzData& zone, int year) override;
    // The records made from the computer's zone file, kept by its stamp in
    // the same file: the zones it was set to lately, each for its years.
    [[nodiscard]] std::optional<DefaultLocal> made_from(std::string_view stamp, int year) const override;
    void keep_made(std::string_view stamp, int year, const DefaultLocal& made) override;

    PlaceZones(const PlaceZones&) = delete;
    PlaceZones& operator=(const PlaceZones&) = delete;
    ~PlaceZones();

private:
    // Small, as a long list holds hundreds: what the kept file holds of a
    // zone is read in place, each time it is asked for.
    struct KnownZone {
        bool looked = false;          // its entry in the kept file, if any, was read
        bool kept_times = false;      // the entry holds its times around the kept year
        std::uint32_t kept_size = 0;
        const char* kept = nullptr;   // the entry, checked, in the mapping
        const PosixTz* kept_rule = nullptr;  // its footer's rule where it may be asked, in kept_rules_
        std::unique_ptr<TzData> around;  // its times around the kept year, worked out in this run
        std::vector<std::pair<int, std::optional<Location>>> fits;  // worked out in this run; none: left out
    };
    struct ComputerFit {
        std::uint64_t data_hash = 0;
        std::int32_t year = 0;
        ZoneFit fit;
    };
    struct ComputerMade {
        std::string stamp;
        std::int32_t year = 0;
        DefaultLocal made;
    };
    // What a record was found to stand for, kept between runs by a hash of
    // its bytes: zone is 1 + the index's zone number, 0 for none. A long list
    // is worked out once, then only looked up, in the order it asks.
    struct Remembered {
        std::uint64_t key = 0;
        std::uint32_t zone = 0;
        std::uint32_t rules_changed = 0;
    };
    // The record's entry, looked for from where the last one was found.
    [[nodiscard]] std::optional<Remembered> remembered(std::uint64_t key);
    [[nodiscard]] std::optional<Match> match_otherwise(const Location& record, int year);
    // Keeps what this run found of a record for the next, once the run no
    // longer asks as the file's did.
    void note(const Remembered& found);
    void write_remembered(std::string& out) const;
    // The zone's times for the year, kept or read; false when it cannot be read.
    [[nodiscard]] bool zone_times(std::size_t number, std::string_view name, int year, ZoneTimes& times);
    // The zone's fit for a year, kept or worked out; none when it is left
    // out that year or cannot be read.
    [[nodiscard]] std::optional<Location> fit(std::string_view name, KnownZone& zone, int year);
    void map_kept();
    // Drops what a zone holds of the mapping, before it goes.
    static void forget_kept(KnownZone& zone);
    void unmap_kept();
    // Whether what a run works out for the year is kept between runs.
    [[nodiscard]] bool keeps(int year) const { return !kept_path_.empty() && year == around_year_; }
    // A zone's kept period: this run's, else the file's; none (from == until) past them.
    [[nodiscard]] ZonePeriod period_of(std::size_t number) const;
    // The index's zone count, from the kept file when it was made from this index.
    [[nodiscard]] std::size_t zone_count() const { return kept_for_index_ ? kept_zones_ : index_->zone_count(); }
    // The name in the kept file's directory slot of the index's zone number
    // (one below kept_zones_): empty when damaged.
    [[nodiscard]] std::string_view kept_zone_name(std::size_t number) const;
    // The kept file's entry of a zone: empty when it has none.
    [[nodiscard]] std::string_view kept_entry(std::size_t number, std::string_view zone) const;
    void read_kept(std::size_t number, std::string_view zone_name, KnownZone& zone);

    ZoneCache& zones_;
    const NameIndex* index_;
    std::deque<KnownZone> known_;         // where a Standing's rule lives: never moved
    std::vector<std::uint32_t> known_at_;  // by the index's zone number: 1 + its place in known_, or 0
    // Kept between runs.
    std::string kept_path_;
    int around_year_ = 0;
    std::string stamp_;
    bool changed_ = false;
    // The kept file, mapped; its zones are read as they are asked for.
    std::string_view kept_;
    std::size_t kept_zones_ = 0;
    std::size_t kept_directory_ = 0;  // where its sorted directory starts
    bool kept_for_index_ = false;     // made from this index: its zone numbers are this one's
    bool kept_around_ = false;        // its times are of the year asked for
    std::vector<ComputerFit> computer_fits_;  // oldest first
    std::vector<ComputerMade> computer_made_;  // oldest first
    std::string index_stamp_;
    // The records of the file's run, in the order they were asked for, in
    // the mapping: this run asks in the same order but for a place added or
    // taken away. Once it does not, this run's own list is kept.
    const char* remembered_ = nullptr;
    std::size_t remembered_count_ = 0;
    std::size_t next_remembered_ = 0;  // where the next record is looked for first
    std::size_t asked_ = 0;            // records asked for in this run
    bool as_remembered_ = true;        // each of them in its place in the file
    std::vector<Remembered> this_run_;  // once not
    // Each zone's offset over the instants it holds between, by the index's
    // zone number: the file's, and those worked out in this run.
    const char* kept_periods_ = nullptr;
    std::size_t kept_period_count_ = 0;
    std::vector<ZonePeriod> periods_;  // empty, or one a zone (from == until: none)
    std::deque<PosixTz> kept_rules_;
};

// The sum a kept file holds of what a run reads of it as it stands: one
// damaged byte changes it. For those who write such a file by hand (fuzzing).
[[nodiscard]] std::uint64_t kept_file_sum(std::string_view bytes);

// Where chronomap-list keeps its fits: ${XDG_CACHE_HOME:-$HOME/.cache}/chronomap;
// empty when there is no such folder to be had.
[[nodiscard]] std::string default_kept_fits_path();

// Whether the Local record follows the computer's clock: it gives the C
// library's offset at noon on 1 January and on 1 July of the reading's year.
[[nodiscard]] bool local_follows_computer(const Location& local, const ClockReading& reading);

// One reading of the computer clock, seen at every place. The instant is the
// clock's true one when the Local record follows the computer; otherwise it
// is the one the reading and the Local record give, so every place agrees
// with the zone the user keeps.
class ShownClocks {
public:
    ShownClocks(const Location& local, const Standing& local_standing, const ClockReading& reading,
                bool local_follows);
    ShownClocks(const Location& local, const Standing& local_standing, const ClockReading& reading)
        : ShownClocks(local, local_standing, reading, local_follows_computer(local, reading)) {}

    [[nodiscard]] std::int64_t instant() const { return instant_; }

    // The place's wall time and daylight saving: the zone's own for a record
    // that stands for one, the record arithmetic's otherwise.
    [[nodiscard]] PlaceTime time_of(const Location& place, const Standing& standing) const;
    // The wall time of a place in step with a zone, from the zone's offset at the instant.
    [[nodiscard]] PlaceTime time_at(const ZoneOffset& offset) const;
    // The zone at the instant; only for a standing that stands.
    [[nodiscard]] ZoneOffset zone_offset(const Standing& standing) const {
        return zone_offset_at(standing.times, instant_);
    }

    // The computer clock's reading, always.
    void local_clock_text(bool use_24_hour, char* buffer, std::size_t size) const;
    // "Local TimeZone: GMT+1.00 Hrs+Daylight Savings" from the Local zone at
    // the instant when the Local record stands for one.
    void zone_status_text(char* buffer, std::size_t size) const;

private:
    Location local_;
    Standing local_standing_;
    ClockReading reading_;
    WallSeconds computer_;  // the reading's wall time
    std::int64_t instant_;
};

// For a person: "kept in step with Europe/London", "your own rule", or that
// the zone's rules have changed and choosing the place again takes them.
[[nodiscard]] std::string standing_text(const Standing& standing);

}  // namespace chronomap::tzdb
