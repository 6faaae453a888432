#include "tzdb/place_zone.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The C library's offsets at noon of the day.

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
// and its stamp, the year, the zone count, a directory sorted by zone name
// (name offset and size, entry offset and size, from the directory's start),
// then the names and entries.
// An entry: whether its times around the year follow (transitions, their
// types, the types, the footer), and its fits (year, whether it has one, the
// record's bytes from the offset on).
constexpr char kKeptMagic[4] = {'C', 'Z', 'K', 'F'};
constexpr std::uint32_t kKeptVersion = 3;
constexpr std::size_t kDirectoryEntry = 16;
constexpr std::size_t kZoneFieldsAt = offsetof(Location, gmt_offset);
constexpr std::size_t kZoneFieldsSize = sizeof(Location) - kZoneFieldsAt;
constexpr std::size_t kMaxKeptSize = 16 << 20;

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

bool read_zone(Reader& in, TzData& zone) {
    std::uint32_t times = 0;
    std::uint16_t types = 0;
    if (!in.get(times) || times > 100000) return false;
    zone.times.resize(times);
    zone.type_index.resize(times);
    for (std::int64_t& t : zone.times)
        if (!in.get(t)) return false;
    for (std::uint8_t& i : zone.type_index)
        if (!in.get(i)) return false;
    if (!in.get(types) || types == 0 || types > 256) return false;
    for (std::uint16_t k = 0; k < types; ++k) {
        TzType type{};
        std::uint8_t isdst = 0;
        if (!in.get(type.utoff) || !in.get(isdst)) return false;
        type.isdst = isdst != 0;
        zone.types.push_back(type);
    }
    for (const std::uint8_t i : zone.type_index)
        if (i >= types) return false;
    for (std::size_t k = 1; k < zone.times.size(); ++k)
        if (zone.times[k] <= zone.times[k - 1]) return false;
    if (!in.text(zone.footer)) return false;
    if (!zone.footer.empty()) {
        zone.rule = parse_posix_tz(zone.footer);
        if (!zone.rule) return false;
    }
    return true;
}

}  // namespace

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

const std::optional<Location>* PlaceZones::fit(std::string_view name, KnownZone& zone, int year) {
    for (const auto& [fit_year, record] : zone.fits)
        if (fit_year == year) return &record;
    const TzData* data = zones_.find(name);
    if (data == nullptr) return nullptr;
    const ZoneFit fitted = fit_record(*data, year);
    std::optional<Location> record;
    if (fitted.status != FitStatus::LeftOut) record = fitted.record;
    changed_ = true;
    return &zone.fits.emplace_back(year, record).second;
}

Standing PlaceZones::classify(const Location& record, int year) {
    if (index_ == nullptr) return {};
    const std::size_t number = index_->zone_number_of(std::string_view(record.name, name_length(record)));
    if (number == NameIndex::kNoZone) return {};
    const std::string_view name = index_->zone_name(number);
    if (known_.size() != index_->zone_count()) known_.resize(index_->zone_count());
    KnownZone& zone = known_[number];
    if (!zone.looked) {
        zone.looked = true;
        read_kept(number, name, zone);
    }
    const TzData* data = nullptr;
    const bool kept = !kept_path_.empty() && year == around_year_;
    if (kept) data = zone.around.get();
    if (data == nullptr) {
        data = zones_.find(name);
        if (data == nullptr) return {};
        if (kept) {
            zone.around = std::make_unique<TzData>(around(*data, year));
            changed_ = true;
        }
    }
    // The fit's 28 years must stay inside the calendar.
    const int current = std::clamp(year, 1900 + kFitYearsBack, 9000);
    for (int y = current; y >= current - kFitYearsBack; --y) {
        const std::optional<Location>* fitted = fit(name, zone, y);
        if (fitted != nullptr && *fitted && same_zone_fields(record, **fitted))
            return {name, data, y != current};
    }
    return {};
}

void PlaceZones::forget() {
    known_.clear();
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
    // Entries read before keep only the times of their year; read them again.
    for (KnownZone& zone : known_) zone.looked = false;
    map_kept();
}

void PlaceZones::unmap_kept() {
    if (!kept_.empty()) ::munmap(const_cast<char*>(kept_.data()), kept_.size());
    kept_ = {};
    kept_zones_ = 0;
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
    std::string folder, stamp;
    if (!in.raw(magic, 4) || std::memcmp(magic, kKeptMagic, 4) != 0 || !in.get(version) ||
        version != kKeptVersion || !in.text(folder) || !in.text(stamp) || !in.get(year) ||
        folder != zones_.folder() || stamp != stamp_ || !in.get(zones) ||
        std::uint64_t{zones} * kDirectoryEntry > size - in.at()) {
        ::munmap(mapped, size);
        return;
    }
    kept_ = bytes;
    kept_zones_ = zones;
    kept_directory_ = in.at();
    kept_around_ = year == around_year_;
    // A file of another year still holds its fits; it is written for this one.
    if (!kept_around_) changed_ = true;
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

void PlaceZones::read_kept(std::size_t number, std::string_view zone_name, KnownZone& zone) const {
    if (kept_.empty()) return;
    const std::string_view entry = kept_entry(number, zone_name);
    if (entry.empty()) return;
    Reader in(entry);
    KnownZone read;
    std::uint8_t has_around = 0;
    std::uint16_t fits = 0;
    if (!in.get(has_around)) return;
    if (has_around != 0) {
        read.around = std::make_unique<TzData>();
        if (!read_zone(in, *read.around)) return;
        // Times around another year are of no use to this one; its fits are.
        if (!kept_around_) read.around.reset();
    }
    if (!in.get(fits)) return;
    read.fits.reserve(fits);
    for (std::uint16_t f = 0; f < fits; ++f) {
        std::int32_t fit_year = 0;
        std::uint8_t has = 0;
        Location record = make_blank();
        if (!in.get(fit_year) || !in.get(has) ||
            !in.raw(reinterpret_cast<unsigned char*>(&record) + kZoneFieldsAt, kZoneFieldsSize))
            return;
        read.fits.emplace_back(fit_year, has != 0 ? std::optional<Location>(record) : std::nullopt);
    }
    if (!in.done()) return;
    zone.around = std::move(read.around);
    zone.fits = std::move(read.fits);
}

void PlaceZones::save() {
    if (kept_path_.empty() || !changed_ || stamp_.empty()) return;
    // A slot for every zone the index names, in its order (which is by name),
    // holding what this run or the file knows of it.
    std::vector<std::pair<std::string_view, std::string>> entries;
    for (std::size_t number = 0; index_ != nullptr && number < index_->zone_count(); ++number) {
        const std::string_view name = index_->zone_name(number);
        KnownZone* zone = number < known_.size() ? &known_[number] : nullptr;
        KnownZone read;
        if (zone == nullptr || !zone->looked) {
            read_kept(number, name, read);
            zone = &read;
        }
        Writer out;
        if (!zone->around && zone->fits.empty()) {
            entries.emplace_back(name, std::string());  // its slot stays empty
            continue;
        }
        out.put(static_cast<std::uint8_t>(zone->around ? 1 : 0));
        if (const TzData* around = zone->around.get()) {
            out.put(static_cast<std::uint32_t>(around->times.size()));
            for (const std::int64_t t : around->times) out.put(t);
            for (const std::uint8_t i : around->type_index) out.put(i);
            out.put(static_cast<std::uint16_t>(around->types.size()));
            for (const TzType& type : around->types) {
                out.put(type.utoff);
                out.put(static_cast<std::uint8_t>(type.isdst ? 1 : 0));
            }
            out.text(around->footer);
        }
        out.put(static_cast<std::uint16_t>(zone->fits.size()));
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
    out.put(static_cast<std::uint32_t>(entries.size()));
    // The zone names sort as the index's do, so the directory is in order.
    std::size_t at = entries.size() * kDirectoryEntry;
    for (const auto& [name, body] : entries) {
        out.put(static_cast<std::uint32_t>(at));
        out.put(static_cast<std::uint32_t>(name.size()));
        out.put(static_cast<std::uint32_t>(at + name.size()));
        out.put(static_cast<std::uint32_t>(body.size()));
        at += name.size() + body.size();
    }
    for (const auto& [name, body] : entries) out.out.append(name).append(body);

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
    : local_(local), local_standing_(local_standing), reading_(reading) {
    instant_ = local_follows ? wall_seconds(reading) - computer_offset_at(reading)
                             : place_time(local, local, reading).gmt;
}

PlaceTime ShownClocks::time_of(const Location& place, const Standing& standing) const {
    if (!standing.stands()) return place_time(place, local_, reading_);
    const ZoneOffset offset = zone_offset_at(*standing.data, instant_);
    PlaceTime time{};
    time.computer = wall_seconds(reading_);
    time.gmt = instant_;
    time.place = instant_ + offset.utoff;
    time.daylight_saving = offset.isdst;
    return time;
}

void ShownClocks::local_clock_text(bool use_24_hour, char* buffer, std::size_t size) const {
    format_clock_text(wall_seconds(reading_), use_24_hour, buffer, size);
}

void ShownClocks::zone_status_text(char* buffer, std::size_t size) const {
    if (!local_standing_.stands()) {
        chronomap::zone_status_text(local_, reading_, buffer, size);
        return;
    }
    const ZoneOffset offset = zone_offset_at(*local_standing_.data, instant_);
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
