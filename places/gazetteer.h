// The gazetteer: every place a user may look for, by any name they may type.
// Text is Windows-1252 throughout, as the dialogs and records hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace chronomap::places {

struct Place {
    std::string_view name;     // its own name, accents kept ("São Paulo")
    std::string_view ascii;    // the same in plain ASCII ("Sao Paulo")
    std::string_view region;   // state or province in US, CA and AU, else the country
    std::string_view country;  // the country's name
    std::string_view country_code;  // ISO 3166-1 alpha-2
    std::string_view zone;     // canonical IANA zone name
    std::int64_t population = 0;
    bool capital = false;
};

struct Match {
    const Place* place = nullptr;
    // The form to put in the field: the name that matched what was typed
    // (its accented or alternate form when that is what the user typed),
    // else the place's ASCII name.
    std::string_view shown;
};

class Gazetteer {
public:
    // Reads a gazetteer file (data/gazetteer.tsv's format). Null with *error
    // set when it cannot be read; lines it cannot use are skipped.
    static std::unique_ptr<Gazetteer> open(const std::string& path, std::string* error = nullptr);
    // The same from the file's text: what tests and fuzzers feed it.
    static std::unique_ptr<Gazetteer> parse(std::string text);

    ~Gazetteer();
    Gazetteer(const Gazetteer&) = delete;
    Gazetteer& operator=(const Gazetteer&) = delete;

    // Places whose names have a word starting with what was typed (each word
    // typed starting the words that follow), ignoring case, accents and
    // punctuation; a country's name finds its capital and largest cities.
    // Best first: a whole name, then a name the text starts, then a later
    // word; most populous first within each. Each place once. Empty when the text folds to nothing.
    [[nodiscard]] std::vector<Match> find(std::string_view typed, std::size_t limit) const;
    // Places with a name equal to this one ignoring case, accents and
    // punctuation, in the order find() lists them.
    [[nodiscard]] std::vector<Match> exact(std::string_view name) const;

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] const Place& place(std::size_t i) const;

    // Every name with its place, country names left out: f(name, place).
    template <class F>
    void for_each_name(F&& f) const {
        for (std::size_t i = 0, n = name_count(); i < n; ++i) {
            const auto [text, p] = name_at(i);
            f(text, *p);
        }
    }

    struct Impl;

private:
    explicit Gazetteer(std::unique_ptr<Impl> impl);
    [[nodiscard]] std::size_t name_count() const;
    [[nodiscard]] std::pair<std::string_view, const Place*> name_at(std::size_t i) const;
    std::unique_ptr<Impl> impl_;
};

// The installed gazetteer, read on first use (never at start; call it from
// the dialog that needs it): $CHRONOMAP_GAZETTEER when set, else
// <exe>/../share/chronomap/gazetteer.tsv, else the source tree's
// data/gazetteer.tsv. Null when none can be read.
[[nodiscard]] const Gazetteer* installed_gazetteer();

}  // namespace chronomap::places
