#include "tzdb/place_zone.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "posix/data_file.h"
#include "posix/user_folder.h"
#include "text/numtext.h"
#include "tzdb/computer_zone.h"
#include "tzdb/fit.h"
#include "zone/clock_text.h"

namespace chronomap::tzdb {

namespace {

bool observes(const Location& r) { return r.observes_dst != 0; }

// The zone's times from the start of the year before to the end of the year
// after: what it was at the start, the changes inside, and the first change
// after, so the footer's rule never stands in for the table inside.
TzData around(const TzData& full, int year) {
    const std::int64_t from = year_start_utc(year - 1), until = year_start_utc(year + 2);
    const ZoneOffset start = zone_offset_at(full, from);
    TzData out;
    out.footer = full.footer;
    out.rule = full.rule;
    out.types.push_back({start.standard, false});
    out.types.push_back({start.utoff, start.isdst});
    out.times.push_back(from);
    out.type_index.push_back(1);
    for (const TzType& type : full.types) out.types.push_back(type);
    for (std::size_t i = 0; i < full.times.size(); ++i) {
        if (full.times[i] <= from) continue;
        out.times.push_back(full.times[i]);
        out.type_index.push_back(static_cast<std::uint8_t>(full.type_index[i] + 2));
        if (full.times[i] >= until) break;
    }
    // Types past 254 cannot be shifted: keep the zone whole then.
    return full.types.size() > 254 ? full : out;
}

// The kept file, little-endian words: "CZKF", version, the zoneinfo folder
// and its stamp, the year, a sum of what follows up to the end of the zones'
// names and the size it covers, the computer zone's fits (their count, then
// each: the hash of its data, the year, the status, whether right in the
// year, the wrong hours, the text saying how, the record's bytes from the
// offset on), the records made from the computer's zone file (their count,
// then each: the file's stamp, the year, the text saying how, the record),
// the name index's stamp, the records remembered (their count,
// then each a Remembered, in the order the run asked for them), the zones'
// periods (their count, none or one for each of the index's zones, then
// each), the zone count, a directory sorted by zone name (name offset and
// size, entry offset and size, from the directory's start), the names, then
// the entries.
// An entry, on a multiple of 8 of the file: an EntryHeader, its times around
// the year when it has them (transitions, types, the type of each transition,
// the footer), then its fits (their count, then each: the year, whether it has
// one, the record's bytes from the offset on).
constexpr char kKeptMagic[4] = {'C', 'Z', 'K', 'F'};
constexpr std::uint32_t kKeptVersion = 6;
constexpr std::size_t kDirectoryEntry = 16;
constexpr std::size_t kZoneFieldsAt = offsetof(Location, gmt_offset);
constexpr std::size_t kZoneFieldsSize = sizeof(Location) - kZoneFieldsAt;
constexpr std::size_t kKeptFitSize = 4 + 1 + kZoneFieldsSize;
constexpr std::size_t kMaxKeptSize = 16 << 20;
// A computer that travels fits a few zones a year.
constexpr std::size_t kMaxComputerFits = 8;
constexpr std::size_t kRememberedSize = 16;
// A file keeps the first this many records of a run.
constexpr std::size_t kMaxRemembered = 1 << 16;
// How far on a record is looked for: places added or taken away since.
constexpr std::size_t kLookAhead = 8;
// A zone's period: from, until, the offset, the standard offset, whether daylight saving.
constexpr std::size_t kPeriodSize = 32;

// The file's, then those this run had before it read the file: the newest
// kMaxComputerFits of them.
template <typename Kept>
std::vector<Kept> newest_kept(std::vector<Kept> from_file, std::vector<Kept>& this_run) {
    for (Kept& kept : this_run) from_file.push_back(std::move(kept));
    if (from_file.size() > kMaxComputerFits)
        from_file.erase(from_file.begin(), from_file.end() - static_cast<std::ptrdiff_t>(kMaxComputerFits));
    return from_file;
}

ZonePeriod read_period(const char* at) {
    ZonePeriod period;
    std::memcpy(&period.from, at, 8);
    std::memcpy(&period.until, at + 8, 8);
    std::memcpy(&period.offset.utoff, at + 16, 4);
    std::memcpy(&period.offset.standard, at + 20, 4);
    period.offset.isdst = at[24] != 0;
    return period;
}

void write_period(std::string& out, const ZonePeriod& period) {
    char bytes[kPeriodSize] = {};
    std::memcpy(bytes, &period.from, 8);
    std::memcpy(bytes + 8, &period.until, 8);
    std::memcpy(bytes + 16, &period.offset.utoff, 4);
    std::memcpy(bytes + 20, &period.offset.standard, 4);
    bytes[24] = period.offset.isdst ? 1 : 0;
    out.append(bytes, sizeof bytes);
}

}  // namespace

std::uint64_t kept_file_sum(std::string_view bytes) {
    // Four lanes of xor and multiply: each step is one-to-one in the word, so
    // a damaged word always changes its lane, and the lanes overlap in time.
    constexpr std::uint64_t kTimes = 0x9E3779B97F4A7C15u;
    std::uint64_t lane0 = 0x243F6A8885A308D3u ^ bytes.size(), lane1 = 0x13198A2E03707344u,
                  lane2 = 0xA4093822299F31D0u, lane3 = 0x082EFA98EC4E6C89u;
    auto word_at = [&bytes](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        return word;
    };
    // The lanes in registers: through an array they went to memory each step.
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32) {
        lane0 = (lane0 ^ word_at(at)) * kTimes;
        lane1 = (lane1 ^ word_at(at + 8)) * kTimes;
        lane2 = (lane2 ^ word_at(at + 16)) * kTimes;
        lane3 = (lane3 ^ word_at(at + 24)) * kTimes;
    }
    std::uint64_t lanes[4] = {lane0, lane1, lane2, lane3};
    for (int k = 0; at < bytes.size(); ++k, at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, std::min<std::size_t>(8, bytes.size() - at));
        lanes[k] = (lanes[k] ^ word) * kTimes;
    }
    std::uint64_t sum = lanes[0] ^ std::rotl(lanes[1], 16) ^ std::rotl(lanes[2], 32) ^ std::rotl(lanes[3], 48);
    sum ^= sum >> 31;
    sum *= 0xC4CEB9FE1A85EC53u;
    return sum ^ (sum >> 29);
}

namespace {

// FNV-1a over what fitting reads of a zone.
std::uint64_t data_hash(const TzData& zone) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    auto mix = [&hash](const void* bytes, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3u;
    };
    auto mix_size = [&mix](std::size_t n) {
        const std::uint64_t size = n;
        mix(&size, sizeof size);
    };
    mix_size(zone.times.size());
    mix(zone.times.data(), zone.times.size() * sizeof(std::int64_t));
    mix(zone.type_index.data(), zone.type_index.size());
    mix_size(zone.types.size());
    for (const TzType& type : zone.types) {
        const std::uint8_t isdst = type.isdst ? 1 : 0;
        mix(&type.utoff, sizeof type.utoff);
        mix(&isdst, 1);
    }
    mix_size(zone.footer.size());
    mix(zone.footer.data(), zone.footer.size());
    return hash;
}

Location with_zone_fields(const char* fields) {
    Location record = make_blank();
    std::memcpy(reinterpret_cast<unsigned char*>(&record) + kZoneFieldsAt, fields, kZoneFieldsSize);
    return record;
}

class Writer {
public:
    template <typename T>
    void put(T v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void text(std::string_view t) {
        put(static_cast<std::uint32_t>(t.size()));
        out.append(t);
    }
    std::string out;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <typename T>
    bool get(T& v) {
        if (bytes_.size() - at_ < sizeof v) return false;
        std::memcpy(&v, bytes_.data() + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool text(std::string& t) {
        std::uint32_t size = 0;
        if (!get(size) || size > 4096 || bytes_.size() - at_ < size) return false;
        t.assign(bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool skip(std::size_t size) {
        if (bytes_.size() - at_ < size) return false;
        at_ += size;
        return true;
    }
    bool raw(void* into, std::size_t size) {
        if (bytes_.size() - at_ < size) return false;
        std::memcpy(into, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    [[nodiscard]] bool done() const { return at_ == bytes_.size(); }
    [[nodiscard]] std::size_t at() const { return at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// An entry's times, read in place: its header, then the transitions, the
// types (as TzType lays them out), the type of each transition and the footer.
struct EntryHeader {
    std::uint8_t has_times;
    std::uint8_t unused[3];
    std::uint32_t times, types, footer;
};
static_assert(sizeof(EntryHeader) == 16);
static_assert(sizeof(TzType) == 8 && offsetof(TzType, isdst) == 4);
// Entries start on a multiple of this in the file, so what they hold can be
// used where it is mapped.
constexpr std::size_t kEntryAlign = alignof(std::int64_t);

std::size_t times_size(const EntryHeader& h) {
    return std::size_t{h.times} * 9 + std::size_t{h.types} * sizeof(TzType) + h.footer;
}

// A checked entry's parts, where it lies.
struct EntryParts {
    ZoneTimes times;
    std::string_view footer;
    std::string_view fits;
};

EntryParts parts_of(const char* entry, std::size_t size) {
    EntryHeader header;
    std::memcpy(&header, entry, sizeof header);
    EntryParts parts;
    const char* at = entry + sizeof header;
    parts.times.times = {reinterpret_cast<const std::int64_t*>(at), header.times};
    at += parts.times.times.size_bytes();
    parts.times.types = {reinterpret_cast<const TzType*>(at), header.types};
    at += parts.times.types.size_bytes();
    parts.times.type_index = {reinterpret_cast<const std::uint8_t*>(at), header.times};
    at += header.times;
    parts.footer = {at, header.footer};
    at += header.footer + sizeof(std::uint16_t);
    parts.fits = {at, size - static_cast<std::size_t>(at - entry)};
    return parts;
}

void write_times(std::string& out, const ZoneTimes& times, std::string_view footer) {
    const EntryHeader header{1, {}, static_cast<std::uint32_t>(times.times.size()),
                             static_cast<std::uint32_t>(times.types.size()),
                             static_cast<std::uint32_t>(footer.size())};
    out.append(reinterpret_cast<const char*>(&header), sizeof header);
    out.append(reinterpret_cast<const char*>(times.times.data()), times.times.size_bytes());
    for (const TzType& type : times.types) {
        char bytes[sizeof(TzType)] = {};
        std::memcpy(bytes, &type.utoff, sizeof type.utoff);
        bytes[offsetof(TzType, isdst)] = type.isdst ? 1 : 0;
        out.append(bytes, sizeof bytes);
    }
    out.append(reinterpret_cast<const char*>(times.type_index.data()), times.type_index.size());
    out.append(footer);
}

}  // namespace

void PlaceZones::forget_kept(KnownZone& zone) {
    zone.kept = nullptr;
    zone.kept_size = 0;
    zone.kept_times = false;
    zone.kept_rule = nullptr;
}

bool same_zone_fields(const Location& a, const Location& b) {
    if (offset_seconds(a.gmt_offset) != offset_seconds(b.gmt_offset)) return false;
    if (observes(a) != observes(b)) return false;
    if (!observes(a)) return true;
    if (a.dst_method != b.dst_method) return false;
    if (a.dst_method >= kMethodFixed) {
        const FixedDate as = get_fixed_date(a.dst_start), bs = get_fixed_date(b.dst_start);
        const FixedDate ae = get_fixed_date(a.dst_end), be = get_fixed_date(b.dst_end);
        return as.month == bs.month && as.day == bs.day && ae.month == be.month && ae.day == be.day;
    }
    return get_rule_date(a.dst_start) == get_rule_date(b.dst_start) &&
           get_rule_date(a.dst_end) == get_rule_date(b.dst_end);
}

std::optional<Location> PlaceZones::fit(std::string_view name, KnownZone& zone, int year) {
    for (const auto& [fit_year, record] : zone.fits)
        if (fit_year == year) return record;
    const std::string_view kept_fits =
        zone.kept != nullptr ? parts_of(zone.kept, zone.kept_size).fits : std::string_view{};
    for (std::size_t at = 0; at + kKeptFitSize <= kept_fits.size(); at += kKeptFitSize) {
        const char* const kept = kept_fits.data() + at;
        std::int32_t fit_year = 0;
        std::memcpy(&fit_year, kept, sizeof fit_year);
        if (fit_year != year) continue;
        if (kept[4] == 0) return std::nullopt;
        return with_zone_fields(kept + 5);
    }
    const TzData* data = zones_.find(name);
    if (data == nullptr) return std::nullopt;
    const ZoneFit fitted = fit_record(*data, year);
    std::optional<Location> record;
    if (fitted.status != FitStatus::LeftOut) record = fitted.record;
    changed_ = true;
    return zone.fits.emplace_back(year, record).second;
}

ZoneFit PlaceZones::computer_fit(const TzData& zone, int year) {
    const std::uint64_t hash = data_hash(zone);
    for (const ComputerFit& kept : computer_fits_)
        if (kept.data_hash == hash && kept.year == year) return kept.fit;
    ZoneFit fitted = fit_record(zone, year, OffsetRange::Any);
    if (computer_fits_.size() == kMaxComputerFits) computer_fits_.erase(computer_fits_.begin());
    computer_fits_.push_back({hash, year, fitted});
    changed_ = true;
    return fitted;
}

std::optional<DefaultLocal> PlaceZones::made_from(std::string_view stamp, int year) const {
    for (const ComputerMade& kept : computer_made_)
        if (kept.year == year && kept.stamp == stamp) return kept.made;
    return std::nullopt;
}

void PlaceZones::keep_made(std::string_view stamp, int year, const DefaultLocal& made) {
    for (const ComputerMade& kept : computer_made_)
        if (kept.year == year && kept.stamp == stamp) return;
    if (computer_made_.size() == kMaxComputerFits) computer_made_.erase(computer_made_.begin());
    computer_made_.push_back({std::string(stamp), static_cast<std::int32_t>(year),
                              {made.record, LocalFrom::ZoneData, made.how, {}}});
    changed_ = true;
}

std::optional<PlaceZones::Remembered> PlaceZones::remembered(std::uint64_t key) {
    const std::size_t until = std::min(remembered_count_, next_remembered_ + kLookAhead);
    for (std::size_t at = next_remembered_; at < until; ++at) {
        Remembered held;
        std::memcpy(&held, remembered_ + at * kRememberedSize, kRememberedSize);
        if (held.key != key) continue;
        next_remembered_ = at + 1;
        return held;
    }
    return std::nullopt;
}

void PlaceZones::note(const Remembered& found) {
    if (as_remembered_) {
        // Those asked for so far were the file's first, in its order.
        as_remembered_ = false;
        this_run_.resize(asked_);
        if (asked_ != 0) std::memcpy(this_run_.data(), remembered_, asked_ * kRememberedSize);
    }
    ++asked_;
    if (this_run_.size() < kMaxRemembered) this_run_.push_back(found);
    changed_ = true;
}

void PlaceZones::write_remembered(std::string& out) const {
    static_assert(sizeof(Remembered) == kRememberedSize);
    const char* const from = as_remembered_ ? remembered_ : reinterpret_cast<const char*>(this_run_.data());
    const auto count = static_cast<std::uint32_t>(as_remembered_ ? remembered_count_ : this_run_.size());
    out.append(reinterpret_cast<const char*>(&count), sizeof count);
    if (count != 0) out.append(from, count * kRememberedSize);
}

bool PlaceZones::zone_times(std::size_t number, std::string_view name, int year, ZoneTimes& times) {
    // Only the zones asked for are held: a short list asks for a few.
    if (known_at_.size() != zone_count()) known_at_.assign(zone_count(), 0);
    if (number >= known_at_.size()) return false;  // a damaged kept file's count
    if (known_at_[number] == 0) {
        known_.emplace_back();
        known_at_[number] = static_cast<std::uint32_t>(known_.size());
    }
    KnownZone& zone = known_[known_at_[number] - 1];
    if (!zone.looked) {
        zone.looked = true;
        read_kept(number, name, zone);
    }
    const bool kept = keeps(year);
    if (kept && zone.around) {
        times = times_of(*zone.around);
    } else if (kept && zone.kept_times) {
        times = parts_of(zone.kept, zone.kept_size).times;
        times.rule = zone.kept_rule;
    } else {
        const TzData* data = zones_.find(name);
        if (data == nullptr) return false;
        if (kept) {
            zone.around = std::make_unique<TzData>(around(*data, year));
            changed_ = true;
            times = times_of(*zone.around);
        } else {
            times = times_of(*data);
        }
    }
    return true;
}

std::optional<PlaceZones::Match> PlaceZones::match_otherwise(const Location& record, int year) {
    if (index_ == nullptr) return std::nullopt;
    const bool kept = keeps(year);
    const std::uint64_t key = kept ? kept_record_key(record) : 0;
    if (kept) {
        // match() takes a record found in its place; one found further on
        // ends this run's asking as the file's did.
        if (const std::optional<Remembered> held = remembered(key); held && held->zone <= zone_count()) {
            note(*held);
            if (held->zone == 0) return std::nullopt;
            return Match{held->zone - 1, held->rules_changed != 0};
        }
    }
    const std::size_t number = index_->zone_number_of(std::string_view(record.name, name_length(record)));
    auto learn = [&](std::optional<Match> found) {
        if (kept)
            note({key, found ? static_cast<std::uint32_t>(number + 1) : 0, found && found->rules_changed ? 1u : 0u});
        return found;
    };
    if (number == NameIndex::kNoZone) return learn(std::nullopt);
    const std::string_view name = index_->zone_name(number);
    ZoneTimes times;
    // Not learned: the zone's file may be back by the next run.
    if (!zone_times(number, name, year, times)) return std::nullopt;
    KnownZone& zone = known_[known_at_[number] - 1];
    // The fit's 28 years must stay inside the calendar.
    const int current = std::clamp(year, 1900 + kFitYearsBack, 9000);
    for (int y = current; y >= current - kFitYearsBack; --y) {
        const std::optional<Location> fitted = fit(name, zone, y);
        if (fitted && same_zone_fields(record, *fitted)) return learn(Match{number, y != current});
    }
    return learn(std::nullopt);
}

Standing PlaceZones::standing(const Match& match, int year) {
    ZoneTimes times;
    const std::string_view name = zone_name(match.number);
    if (name.empty() || !zone_times(match.number, name, year, times)) return {};
    return {name, times, match.rules_changed};
}

Standing PlaceZones::classify(const Location& record, int year) {
    const std::optional<Match> found = match(record, year);
    return found ? standing(*found, year) : Standing{};
}

ZonePeriod PlaceZones::period_of(std::size_t number) const {
    if (!periods_.empty()) return number < periods_.size() ? periods_[number] : ZonePeriod{};
    return number < kept_period_count_ ? read_period(kept_periods_ + number * kPeriodSize) : ZonePeriod{};
}

std::optional<ZoneOffset> PlaceZones::offset_at(const Match& match, int year, std::int64_t utc) {
    const bool kept = keeps(year);
    if (kept)
        if (const ZonePeriod held = period_of(match.number); held.holds_at(utc)) return held.offset;
    ZoneTimes times;
    const std::string_view name = zone_name(match.number);
    if (name.empty() || !zone_times(match.number, name, year, times)) return std::nullopt;
    const ZonePeriod period = zone_period_at(times, utc);
    if (kept && period.from < period.until && match.number < zone_count() &&
        (periods_.empty() || match.number < periods_.size())) {
        if (periods_.empty()) {
            std::vector<ZonePeriod> all(zone_count());
            for (std::size_t n = 0; n < kept_period_count_; ++n) all[n] = period_of(n);
            periods_ = std::move(all);
        }
        periods_[match.number] = period;
        changed_ = true;
    }
    return period.offset;
}

void PlaceZones::forget() {
    known_.clear();
    known_at_.clear();
    computer_fits_.clear();
    computer_made_.clear();
    zones_.clear();
    unmap_kept();
    stamp_ = zoneinfo_stamp(zones_.folder());
    changed_ = !kept_path_.empty();
}

PlaceZones::~PlaceZones() { unmap_kept(); }

void PlaceZones::keep_in(std::string path, int year) {
    kept_path_ = std::move(path);
    around_year_ = year;
    stamp_ = zoneinfo_stamp(zones_.folder());
    index_stamp_ = index_ != nullptr ? index_->stamp() : std::string();
    // Entries read before keep only the times of their year; read them again.
    for (KnownZone& zone : known_) {
        zone.looked = false;
        forget_kept(zone);
    }
    map_kept();
}

void PlaceZones::unmap_kept() {
    if (!kept_.empty()) ::munmap(const_cast<char*>(kept_.data()), kept_.size());
    kept_ = {};
    kept_zones_ = 0;
    remembered_ = nullptr;
    remembered_count_ = 0;
    next_remembered_ = 0;
    asked_ = 0;
    as_remembered_ = true;
    this_run_.clear();
    kept_periods_ = nullptr;
    kept_period_count_ = 0;
    kept_for_index_ = false;
    periods_.clear();
    for (KnownZone& zone : known_) forget_kept(zone);
    kept_rules_.clear();
}

void PlaceZones::map_kept() {
    unmap_kept();
    if (stamp_.empty() || kept_path_.empty()) return;
    // Mapped, not read: a list of a few places reads the few zones it needs.
    const posix::OpenedDataFile opened = posix::open_data_file(kept_path_.c_str());
    if (!opened.file.is_open() || opened.size <= 0 || opened.size > static_cast<std::int64_t>(kMaxKeptSize))
        return;
    const auto size = static_cast<std::size_t>(opened.size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, opened.file.get(), 0);
    if (mapped == MAP_FAILED) return;
    const std::string_view bytes(static_cast<const char*>(mapped), size);
    Reader in(bytes);
    char magic[4];
    std::uint32_t version = 0, zones = 0;
    std::int32_t year = 0;
    std::string folder, stamp, index_stamp;
    std::uint64_t sum = 0;
    std::uint32_t summed = 0, remembered = 0, periods = 0;
    std::size_t remembered_at = 0, periods_at = 0;
    auto read_computer_fits = [&in](std::vector<ComputerFit>& fits) {
        std::uint16_t count = 0;
        if (!in.get(count) || count > kMaxComputerFits) return false;
        for (std::uint16_t k = 0; k < count; ++k) {
            ComputerFit kept;
            std::uint8_t status = 0, right = 0;
            char fields[kZoneFieldsSize];
            if (!in.get(kept.data_hash) || !in.get(kept.year) || !in.get(status) ||
                status > static_cast<std::uint8_t>(FitStatus::LeftOut) || !in.get(right) ||
                !in.get(kept.fit.wrong_hours) || !in.text(kept.fit.how) || !in.raw(fields, sizeof fields))
                return false;
            kept.fit.status = static_cast<FitStatus>(status);
            kept.fit.right_in_year = right != 0;
            kept.fit.record = with_zone_fields(fields);
            fits.push_back(std::move(kept));
        }
        return true;
    };
    auto read_computer_made = [&in](std::vector<ComputerMade>& made) {
        std::uint16_t count = 0;
        if (!in.get(count) || count > kMaxComputerFits) return false;
        for (std::uint16_t k = 0; k < count; ++k) {
            ComputerMade kept;
            kept.made.from = LocalFrom::ZoneData;
            if (!in.text(kept.stamp) || !in.get(kept.year) || !in.text(kept.made.how) ||
                !in.raw(&kept.made.record, sizeof kept.made.record))
                return false;
            made.push_back(std::move(kept));
        }
        return true;
    };
    std::vector<ComputerFit> computer_fits;
    std::vector<ComputerMade> computer_made;
    if (!in.raw(magic, 4) || std::memcmp(magic, kKeptMagic, 4) != 0 || !in.get(version) ||
        version != kKeptVersion || !in.text(folder) || !in.text(stamp) || !in.get(year) ||
        folder != zones_.folder() || stamp != stamp_ || !in.get(sum) || !in.get(summed) ||
        summed > size - in.at() || kept_file_sum(bytes.substr(in.at(), summed)) != sum ||
        !read_computer_fits(computer_fits) || !read_computer_made(computer_made) ||
        !in.text(index_stamp) || !in.get(remembered) || remembered > kMaxRemembered ||
        (remembered_at = in.at(), !in.skip(std::size_t{remembered} * kRememberedSize)) ||
        !in.get(periods) || (periods_at = in.at(), !in.skip(std::size_t{periods} * kPeriodSize)) ||
        !in.get(zones) || std::uint64_t{zones} * kDirectoryEntry > size - in.at()) {
        ::munmap(mapped, size);
        return;
    }
    // Worked out in this run before the file was read: both are kept.
    computer_fits_ = newest_kept(std::move(computer_fits), computer_fits_);
    computer_made_ = newest_kept(std::move(computer_made), computer_made_);
    kept_ = bytes;
    kept_zones_ = zones;
    kept_directory_ = in.at();
    kept_around_ = year == around_year_;
    // Zone numbers are the index's, and the file holds a slot for each of
    // them: made from this index, it says how many there are without the
    // index being mapped. What records stand for holds for its year alone.
    kept_for_index_ = !index_stamp_.empty() && index_stamp == index_stamp_;
    if (kept_for_index_ && periods == zones) {
        kept_periods_ = bytes.data() + periods_at;
        kept_period_count_ = periods;
    }
    if (kept_around_ && kept_for_index_) {
        remembered_ = bytes.data() + remembered_at;
        remembered_count_ = remembered;
    }
    // A file of another year still holds its fits; it is written for this one.
    if (!kept_around_) changed_ = true;
}

std::string_view PlaceZones::kept_zone_name(std::size_t number) const {
    if (number >= kept_zones_) return {};
    std::uint32_t at, size;
    std::memcpy(&at, kept_.data() + kept_directory_ + number * kDirectoryEntry, sizeof at);
    std::memcpy(&size, kept_.data() + kept_directory_ + number * kDirectoryEntry + 4, sizeof size);
    const std::uint64_t from = kept_directory_ + std::uint64_t{at};
    return from + size <= kept_.size() ? kept_.substr(from, size) : std::string_view{};
}

std::string_view PlaceZones::kept_entry(std::size_t number, std::string_view zone) const {
    // The directory: name offset, name size, entry offset, entry size, sorted by name.
    auto field = [&](std::size_t k, int which) {
        std::uint32_t v;
        std::memcpy(&v, kept_.data() + kept_directory_ + k * kDirectoryEntry + 4 * which, sizeof v);
        return std::uint64_t{v};
    };
    // Offsets count from the directory's start.
    auto piece = [&](std::uint64_t at, std::uint64_t size) {
        at += kept_directory_;
        return at + size <= kept_.size() ? kept_.substr(at, size) : std::string_view{};
    };
    // Written with a slot for each of the index's zones, in its order.
    if (number < kept_zones_ && piece(field(number, 0), field(number, 1)) == zone)
        return piece(field(number, 2), field(number, 3));
    std::size_t low = 0, high = kept_zones_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (piece(field(middle, 0), field(middle, 1)) < zone) low = middle + 1;
        else high = middle;
    }
    if (low == kept_zones_ || piece(field(low, 0), field(low, 1)) != zone) return {};
    return piece(field(low, 2), field(low, 3));
}

void PlaceZones::read_kept(std::size_t number, std::string_view zone_name, KnownZone& zone) {
    if (kept_.empty()) return;
    const std::string_view entry = kept_entry(number, zone_name);
    EntryHeader header{};
    if (entry.size() < sizeof header ||
        reinterpret_cast<std::uintptr_t>(entry.data()) % kEntryAlign != 0)
        return;
    std::memcpy(&header, entry.data(), sizeof header);
    if (header.times > 100000 || header.types > 256 || header.footer > 4096) return;
    const std::size_t fits_at = sizeof header + times_size(header);
    std::uint16_t fits = 0;
    if (entry.size() < fits_at + sizeof fits) return;
    std::memcpy(&fits, entry.data() + fits_at, sizeof fits);
    if (entry.size() - fits_at - sizeof fits != std::size_t{fits} * kKeptFitSize) return;
    const EntryParts parts = parts_of(entry.data(), entry.size());
    std::optional<PosixTz> rule;
    if (header.has_times != 0) {
        const ZoneTimes& times = parts.times;
        const auto* types = reinterpret_cast<const unsigned char*>(times.types.data());
        for (std::size_t k = 0; k < header.types; ++k)
            if (types[k * sizeof(TzType) + offsetof(TzType, isdst)] > 1) return;
        if (header.types == 0) return;
        for (const std::uint8_t i : times.type_index)
            if (i >= header.types) return;
        for (std::size_t k = 1; k < times.times.size(); ++k)
            if (times.times[k] <= times.times[k - 1]) return;
        // The times reach past the years they are kept for when a change
        // follows; the rule is read only where it may be asked.
        const bool rule_asked = times.times.empty() || times.times.back() < year_start_utc(around_year_ + 2);
        if (!parts.footer.empty() && rule_asked) {
            rule = parse_posix_tz(parts.footer);
            if (!rule) return;
        }
    }
    zone.kept = entry.data();
    zone.kept_size = static_cast<std::uint32_t>(entry.size());
    // Times around another year are of no use to this one; its fits are.
    zone.kept_times = header.has_times != 0 && kept_around_;
    if (zone.kept_times && rule) zone.kept_rule = &kept_rules_.emplace_back(*rule);
}

void PlaceZones::save() {
    if (kept_path_.empty() || !changed_ || stamp_.empty()) return;
    // A slot for every zone the index names, in its order (which is by name),
    // holding what this run or the file knows of it.
    std::vector<std::pair<std::string_view, std::string>> entries;
    for (std::size_t number = 0; index_ != nullptr && number < index_->zone_count(); ++number) {
        const std::string_view name = index_->zone_name(number);
        KnownZone* zone =
            number < known_at_.size() && known_at_[number] != 0 ? &known_[known_at_[number] - 1] : nullptr;
        KnownZone read;
        if (zone == nullptr || !zone->looked) {
            read_kept(number, name, read);
            zone = &read;
        }
        Writer out;
        const EntryParts kept =
            zone->kept != nullptr ? parts_of(zone->kept, zone->kept_size) : EntryParts{};
        const bool has_times = zone->around || zone->kept_times;
        if (!has_times && kept.fits.empty() && zone->fits.empty()) {
            entries.emplace_back(name, std::string());  // its slot stays empty
            continue;
        }
        if (const TzData* around = zone->around.get()) {
            write_times(out.out, times_of(*around), around->footer);
        } else if (has_times) {
            write_times(out.out, kept.times, kept.footer);
        } else {
            const EntryHeader none{};
            out.out.append(reinterpret_cast<const char*>(&none), sizeof none);
        }
        // What was fitted since comes after what was kept, never in its place.
        out.put(static_cast<std::uint16_t>(kept.fits.size() / kKeptFitSize + zone->fits.size()));
        out.out.append(kept.fits);
        for (const auto& [fit_year, fitted] : zone->fits) {
            out.put(static_cast<std::int32_t>(fit_year));
            out.put(static_cast<std::uint8_t>(fitted ? 1 : 0));
            const Location record = fitted ? *fitted : make_blank();
            out.out.append(reinterpret_cast<const char*>(&record) + kZoneFieldsAt, kZoneFieldsSize);
        }
        entries.emplace_back(name, std::move(out.out));
    }
    Writer out;
    out.out.append(kKeptMagic, 4);
    out.put(kKeptVersion);
    out.text(zones_.folder());
    out.text(stamp_);
    out.put(static_cast<std::int32_t>(around_year_));
    out.put(std::uint64_t{0});  // the sum and the size it covers, filled in below
    out.put(std::uint32_t{0});
    const std::size_t summed_at = out.out.size();
    out.put(static_cast<std::uint16_t>(computer_fits_.size()));
    for (const ComputerFit& kept : computer_fits_) {
        out.put(kept.data_hash);
        out.put(kept.year);
        out.put(static_cast<std::uint8_t>(kept.fit.status));
        out.put(static_cast<std::uint8_t>(kept.fit.right_in_year ? 1 : 0));
        out.put(static_cast<std::int32_t>(kept.fit.wrong_hours));
        out.text(kept.fit.how);
        out.out.append(reinterpret_cast<const char*>(&kept.fit.record) + kZoneFieldsAt, kZoneFieldsSize);
    }
    out.put(static_cast<std::uint16_t>(computer_made_.size()));
    for (const ComputerMade& kept : computer_made_) {
        out.text(kept.stamp);
        out.put(kept.year);
        out.text(kept.made.how);
        out.out.append(reinterpret_cast<const char*>(&kept.made.record), sizeof kept.made.record);
    }
    out.text(index_stamp_);
    write_remembered(out.out);
    const std::size_t periods = !periods_.empty() ? periods_.size() : kept_period_count_;
    out.put(static_cast<std::uint32_t>(periods));
    for (std::size_t n = 0; n < periods; ++n)
        write_period(out.out, period_of(n));
    out.put(static_cast<std::uint32_t>(entries.size()));
    // The zone names sort as the index's do, so the directory is in order.
    // Each entry starts on an aligned offset of the file, and the entries
    // come in the order this run first asked for their zones: the next run
    // asks in the same order, and reads on rather than all over the file.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    auto first_asked = [this](std::size_t number) {
        return number < known_at_.size() && known_at_[number] != 0 ? known_at_[number] : UINT32_MAX;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return first_asked(a) < first_asked(b); });
    const std::size_t directory = out.out.size();
    auto padding = [directory](std::size_t at) { return (kEntryAlign - (directory + at) % kEntryAlign) % kEntryAlign; };
    std::size_t names_size = 0;
    for (const auto& entry : entries) names_size += entry.first.size();
    std::vector<std::uint32_t> body_at(entries.size());
    std::size_t at = entries.size() * kDirectoryEntry + names_size;
    const std::size_t names_end = at;
    for (const std::size_t k : order) {
        at += padding(at);
        body_at[k] = static_cast<std::uint32_t>(at);
        at += entries[k].second.size();
    }
    std::size_t name_at = entries.size() * kDirectoryEntry;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const auto& [name, body] = entries[k];
        out.put(static_cast<std::uint32_t>(name_at));
        out.put(static_cast<std::uint32_t>(name.size()));
        out.put(body_at[k]);
        out.put(static_cast<std::uint32_t>(body.size()));
        name_at += name.size();
    }
    for (const auto& entry : entries) out.out.append(entry.first);
    for (const std::size_t k : order) {
        out.out.append(padding(out.out.size() - directory), '\0');
        out.out.append(entries[k].second);
    }
    // What a run reads as it stands, from the computer's fits to the zones'
    // names, is summed: the entries are checked as they are read.
    const std::size_t summed_from = summed_at, summed_size = directory + names_end - summed_from;
    const std::uint64_t sum = kept_file_sum(std::string_view(out.out).substr(summed_from, summed_size));
    std::memcpy(out.out.data() + summed_from - 12, &sum, sizeof sum);
    const auto size32 = static_cast<std::uint32_t>(summed_size);
    std::memcpy(out.out.data() + summed_from - 4, &size32, sizeof size32);

    // Its folders first, as mkdir -p makes them.
    for (std::size_t slash = kept_path_.find('/', 1); slash != std::string::npos;
         slash = kept_path_.find('/', slash + 1))
        (void)::mkdir(kept_path_.substr(0, slash).c_str(), 0700);
    // A new file renamed over the old, so a reader never sees half of one.
    std::string temporary = kept_path_ + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < out.out.size()) {
        const ssize_t n = ::write(fd, out.out.data() + done, out.out.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool whole = ::close(fd) == 0 && done == out.out.size();
    if (!whole || ::rename(temporary.c_str(), kept_path_.c_str()) != 0) ::unlink(temporary.c_str());
    else changed_ = false;
}

std::string default_kept_fits_path() {
    const std::string folder = posix::chronomap_folder("XDG_CACHE_HOME", ".cache");
    return folder.empty() ? folder : folder + "/fits";
}

bool local_follows_computer(const Location& local, const ClockReading& reading) {
    return gives_computer_offsets_in_year(local, reading.year);
}

ShownClocks::ShownClocks(const Location& local, const Standing& local_standing,
                         const ClockReading& reading, bool local_follows)
    : local_(local), local_standing_(local_standing), reading_(reading), computer_(wall_seconds(reading)) {
    instant_ = local_follows ? wall_seconds(reading) - computer_offset_at(reading)
                             : place_time(local, local, reading).gmt;
}

PlaceTime ShownClocks::time_of(const Location& place, const Standing& standing) const {
    if (!standing.stands()) return place_time(place, local_, reading_);
    return time_at(zone_offset_at(standing.times, instant_));
}

PlaceTime ShownClocks::time_at(const ZoneOffset& offset) const {
    PlaceTime time{};
    time.computer = computer_;
    time.gmt = instant_;
    time.place = instant_ + offset.utoff;
    time.daylight_saving = offset.isdst;
    return time;
}

void ShownClocks::local_clock_text(bool use_24_hour, char* buffer, std::size_t size) const {
    format_clock_text(computer_, use_24_hour, buffer, size);
}

void ShownClocks::zone_status_text(char* buffer, std::size_t size) const {
    if (!local_standing_.stands()) {
        chronomap::zone_status_text(local_, reading_, buffer, size);
        return;
    }
    const ZoneOffset offset = zone_offset_at(local_standing_.times, instant_);
    format_c(buffer, size, "Local TimeZone: GMT%+4.2f Hrs%s", offset.standard / 3600.0,
             offset.isdst ? "+Daylight Savings" : "");
}

std::string standing_text(const Standing& standing) {
    if (!standing.stands()) return "your own rule";
    std::string text = "kept in step with " + std::string(standing.zone);
    if (standing.rules_changed)
        text += "; its rules have changed since this place was copied: choosing it again in Change takes the current ones";
    return text;
}

}  // namespace chronomap::tzdb
