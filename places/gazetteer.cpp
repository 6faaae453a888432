#include "places/gazetteer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>

#include "posix/data_file.h"
#include "text/cp1252.h"
#include "text/fold.h"

namespace chronomap::places {
namespace {

// A record's name field holds 39 bytes and its NUL.
constexpr std::size_t kMaxName = 39;
// Far larger than the shipped file; refuses anything that is no gazetteer.
constexpr std::int64_t kMaxFileSize = std::int64_t{64} << 20;
// A country's name finds its capital and this many of its largest places.
constexpr std::size_t kCountryFinds = 3;

// Which of a place's names matched, best first: the accented name as typed,
// the ASCII name, the accented name by its key, an alternate, the country.
enum class Kind : std::uint8_t { Own, Ascii, Alternate, Country };

struct Name {
    std::uint32_t place;
    Kind kind;
    std::string_view text;
};

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

unsigned char lower(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 0x10;  // Š Œ Ž
    if (c == 0x9F) return 0xFF;                                // Ÿ
    return c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(lower(static_cast<unsigned char>(c)));
    return out;
}

bool is_word_byte(unsigned char c) {
    return !text::fold(std::string_view(reinterpret_cast<const char*>(&c), 1)).empty();
}

// Whether the name holds what was typed as typed (case aside) at a word's start.
bool typed_as_is(std::string_view name, std::string_view typed_lower) {
    if (typed_lower.empty()) return false;
    const std::string n = lowered(name);
    for (std::size_t at = n.find(typed_lower); at != std::string::npos; at = n.find(typed_lower, at + 1)) {
        if (at == 0 || !is_word_byte(static_cast<unsigned char>(n[at - 1]))) return true;
    }
    return false;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

struct Gazetteer::Impl {
    std::string text;  // the file as Windows-1252; every view points into it
    std::vector<Place> places;
    std::vector<Name> names;        // place names first, then country names
    std::size_t place_names = 0;    // how many of names are no country's
    std::string keys;               // "\n" + each name's key, in names order
    std::vector<std::uint32_t> key_at;  // where each name's key starts in keys

    void add_name(std::uint32_t place, Kind kind, std::string_view name) {
        if (name.empty() || name.size() > kMaxName) return;
        const std::size_t before = keys.size();
        keys += '\n';
        text::append_fold(keys, name);
        if (keys.size() == before + 1) {
            keys.resize(before);
            return;
        }
        names.push_back({place, kind, name});
        key_at.push_back(static_cast<std::uint32_t>(before + 1));
    }

    struct Hit {
        std::uint32_t place;
        std::uint8_t tier;  // 0: the whole name; 1: its start; 2: a later word
        std::uint8_t pref;
        std::uint32_t name;
    };

    std::vector<Match> search(std::string_view typed, std::size_t limit, bool whole) const;
};

Gazetteer::Gazetteer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Gazetteer::~Gazetteer() = default;

std::unique_ptr<Gazetteer> Gazetteer::parse(std::string utf8) {
    auto impl = std::make_unique<Impl>();
    impl->text = utf8_to_cp1252(utf8);
    std::string_view all = impl->text;
    struct Row {
        std::string_view own, ascii;
        std::vector<std::string_view> alternates;
    };
    std::vector<Row> rows;
    for (std::string_view line : split(all, '\n')) {
        if (line.empty() || line.front() == '#') continue;
        const auto f = split(line, '\t');
        if (f.size() != 9) continue;
        std::int64_t population = 0;
        const auto [end, ec] = std::from_chars(f[7].data(), f[7].data() + f[7].size(), population);
        if (ec != std::errc{} || end != f[7].data() + f[7].size() || population < 0) continue;
        const std::string_view ascii = trim(f[1]);
        if (ascii.empty() || ascii.size() > kMaxName || f[6].empty()) continue;
        std::string_view own = trim(f[0]);
        if (own.empty() || own.size() > kMaxName) own = ascii;
        impl->places.push_back(Place{own, ascii, f[3].empty() ? f[4] : f[3], f[4], f[5], f[6], population,
                                     f[8] == "capital"});
        rows.push_back({own, ascii, f[2].empty() ? std::vector<std::string_view>{} : split(f[2], ',')});
    }
    // Most populous first, so that each list reads in the order it is shown.
    std::vector<std::uint32_t> order(impl->places.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return impl->places[a].population > impl->places[b].population;
    });
    {
        std::vector<Place> sorted;
        std::vector<Row> sorted_rows;
        sorted.reserve(order.size());
        sorted_rows.reserve(order.size());
        for (const std::uint32_t i : order) {
            sorted.push_back(impl->places[i]);
            sorted_rows.push_back(std::move(rows[i]));
        }
        impl->places = std::move(sorted);
        rows = std::move(sorted_rows);
    }
    impl->keys.reserve(impl->text.size() / 2);
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        impl->add_name(i, Kind::Own, rows[i].own);
        if (rows[i].ascii != rows[i].own) impl->add_name(i, Kind::Ascii, rows[i].ascii);
        for (const std::string_view a : rows[i].alternates) impl->add_name(i, Kind::Alternate, trim(a));
    }
    impl->place_names = impl->names.size();
    // Each country's name for its capitals and its largest places.
    std::map<std::string_view, std::size_t> found;
    for (std::uint32_t i = 0; i < impl->places.size(); ++i) {
        const Place& p = impl->places[i];
        if (p.country.empty()) continue;
        std::size_t& n = found[p.country_code];
        if (p.capital || n < kCountryFinds) impl->add_name(i, Kind::Country, p.country);
        if (!p.capital) ++n;
    }
    return std::unique_ptr<Gazetteer>(new Gazetteer(std::move(impl)));
}

std::unique_ptr<Gazetteer> Gazetteer::open(const std::string& path, std::string* error) {
    const auto fail = [&](std::string why) -> std::unique_ptr<Gazetteer> {
        if (error) *error = path + ": " + why;
        return nullptr;
    };
    posix::OpenedDataFile f = posix::open_data_file(path.c_str());
    if (f.error) return fail(std::strerror(f.error));
    if (f.not_regular()) return fail("not a regular file");
    if (f.size > kMaxFileSize) return fail("far too large for a gazetteer");
    std::string bytes(static_cast<std::size_t>(f.size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(f.file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return parse(std::move(bytes));
}

std::vector<Match> Gazetteer::Impl::search(std::string_view typed, std::size_t limit, bool whole) const {
    const std::string key = text::fold(typed);
    if (key.empty() || limit == 0) return {};
    const std::string typed_lower = lowered(trim(typed));
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> best(places.size(), kNone);  // index into hits
    std::vector<Hit> hits;
    const std::size_t searched = whole ? place_names : names.size();
    const char* const base = keys.data();
    const std::size_t size = keys.size();
    for (std::size_t at = 1; at + key.size() <= size;) {
        const void* p = memmem(base + at, size - at, key.data(), key.size());
        if (!p) break;
        const std::size_t pos = static_cast<const char*>(p) - base;
        at = pos + 1;
        const char before = base[pos - 1];
        if (before != '\n' && before != ' ') continue;
        const std::size_t after = pos + key.size();
        const bool to_end = after == size || base[after] == '\n';
        if (whole && (before != '\n' || !to_end)) continue;
        const auto n = static_cast<std::uint32_t>(
            std::upper_bound(key_at.begin(), key_at.end(), static_cast<std::uint32_t>(pos)) - key_at.begin() - 1);
        if (n >= searched) continue;
        const Name& name = names[n];
        const std::uint8_t tier = before != '\n' ? 2 : to_end ? 0 : 1;
        std::uint8_t pref = 0;
        switch (name.kind) {
            // The accented name only when the accents typed tell it from the ASCII one.
            case Kind::Own: {
                const std::string_view ascii = places[name.place].ascii;
                if (name.text == ascii) pref = 1;
                else pref = typed_as_is(name.text, typed_lower) && !typed_as_is(ascii, typed_lower) ? 0 : 2;
                break;
            }
            case Kind::Ascii: pref = 1; break;
            case Kind::Alternate: pref = typed_as_is(name.text, typed_lower) ? 3 : 4; break;
            case Kind::Country: pref = 5; break;
        }
        std::uint32_t& b = best[name.place];
        const Hit hit{name.place, tier, pref, n};
        if (b == kNone) {
            b = static_cast<std::uint32_t>(hits.size());
            hits.push_back(hit);
        } else {
            // The place ranks by its best match, and shows its best form.
            Hit& h = hits[b];
            if (pref < h.pref) {
                h.pref = pref;
                h.name = n;
            }
            h.tier = std::min(h.tier, tier);
        }
    }
    // Places are most populous first, so their index is the population order.
    const auto before = [](const Hit& a, const Hit& b) {
        return a.tier != b.tier ? a.tier < b.tier : a.place < b.place;
    };
    const std::size_t n = std::min(limit, hits.size());
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(n), hits.end(), before);
    std::vector<Match> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Place& p = places[hits[i].place];
        const Name& name = names[hits[i].name];
        out.push_back({&p, name.kind == Kind::Country ? p.ascii : name.text});
    }
    return out;
}

std::vector<Match> Gazetteer::find(std::string_view typed, std::size_t limit) const {
    return impl_->search(typed, limit, false);
}

std::vector<Match> Gazetteer::exact(std::string_view name) const {
    return impl_->search(name, std::numeric_limits<std::size_t>::max(), true);
}

std::size_t Gazetteer::size() const { return impl_->places.size(); }
const Place& Gazetteer::place(std::size_t i) const { return impl_->places.at(i); }
std::size_t Gazetteer::name_count() const { return impl_->place_names; }
std::pair<std::string_view, const Place*> Gazetteer::name_at(std::size_t i) const {
    const Name& n = impl_->names[i];
    return {n.text, &impl_->places[n.place]};
}

namespace {

std::string beside_executable() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash) + "/../share/chronomap/gazetteer.tsv";
}

}  // namespace

const Gazetteer* installed_gazetteer() {
    static const std::unique_ptr<Gazetteer> loaded = [] {
        std::vector<std::string> paths;
        if (const char* env = std::getenv("CHRONOMAP_GAZETTEER"); env && *env) {
            paths.emplace_back(env);
        } else {
            paths.push_back(beside_executable());
#ifdef CHRONOMAP_SOURCE_GAZETTEER
            paths.emplace_back(CHRONOMAP_SOURCE_GAZETTEER);
#endif
        }
        for (const std::string& p : paths) {
            if (p.empty()) continue;
            if (auto g = Gazetteer::open(p)) return g;
        }
        return std::unique_ptr<Gazetteer>{};
    }();
    return loaded.get();
}

}  // namespace chronomap::places
