// chronomap-predef: writes predef.dat and its report from a time-zone database.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/files.h"
#include "tools/predef_gen.h"
#include "places/gazetteer.h"
#include "text/fold.h"
#include "tzdb/name_index.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: chronomap-predef [ZONEINFO_DIR] [--year Y] [--out FILE]"
                 " [--report FILE] [--zones FILE] [--names FILE [--gazetteer FILE]]"
                 " [--cities FILE]\n"
                 "  ZONEINFO_DIR  default /usr/share/zoneinfo\n"
                 "  --year        the year the table must show right, default 2026\n"
                 "  --out         default predef.dat\n"
                 "  --report      default predef-report.txt\n"
                 "  --zones       also write the zone of every record, tab-separated\n"
                 "  --names       also write the index of names to zones (place-zones.idx)\n"
                 "  --gazetteer   and put the names of this gazetteer in it (data/gazetteer.tsv)\n"
                 "  --cities      add the capitals and cities of this list (data/cities.tsv)\n");
}

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    chronomap::predef::Options options;
    std::string out = "predef.dat", report = "predef-report.txt", zones, names, gazetteer;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string year;
        if (argument == "--out") {
            if (!value(out)) return usage(), 2;
        } else if (argument == "--report") {
            if (!value(report)) return usage(), 2;
        } else if (argument == "--zones") {
            if (!value(zones)) return usage(), 2;
        } else if (argument == "--names") {
            if (!value(names)) return usage(), 2;
        } else if (argument == "--gazetteer") {
            if (!value(gazetteer)) return usage(), 2;
        } else if (argument == "--cities") {
            if (!value(options.cities)) return usage(), 2;
        } else if (argument == "--year") {
            char* end = nullptr;
            if (!value(year)) return usage(), 2;
            const long parsed = std::strtol(year.c_str(), &end, 10);
            if (*end != '\0' || parsed < 1971 || parsed > 2400) return usage(), 2;
            options.year = static_cast<int>(parsed);
        } else if (argument == "-h" || argument == "--help") {
            return usage(), 0;
        } else if (!argument.empty() && argument[0] != '-') {
            options.zoneinfo = argument;
        } else {
            return usage(), 2;
        }
    }

    chronomap::predef::Result result;
    std::string error;
    if (!chronomap::predef::generate(options, result, error)) {
        std::fprintf(stderr, "chronomap-predef: %s\n", error.c_str());
        return 1;
    }
    if (!chronomap::write_predefined(result.records.data(),
                                     static_cast<int>(result.records.size()), out.c_str()).ok()) {
        std::fprintf(stderr, "chronomap-predef: cannot write %s\n", out.c_str());
        return 1;
    }
    if (!write_text(report, chronomap::predef::report_text(options, result))) {
        std::fprintf(stderr, "chronomap-predef: cannot write %s\n", report.c_str());
        return 1;
    }
    if (!zones.empty() && !write_text(zones, chronomap::predef::zones_table(result))) {
        std::fprintf(stderr, "chronomap-predef: cannot write %s\n", zones.c_str());
        return 1;
    }
    if (!names.empty()) {
        // The table's names first, in list order, as the dialog lists them;
        // then the gazetteer's, each with the zone of the place the dialog
        // would list first for it.
        std::vector<chronomap::tzdb::NamedZone> named, more;
        std::set<std::string> keys;
        for (const chronomap::predef::Entry& entry : result.entries) {
            named.push_back({entry.name, entry.zone});
            keys.insert(chronomap::text::fold(entry.name));
        }
        if (!gazetteer.empty()) {
            std::string error;
            const auto places = chronomap::places::Gazetteer::open(gazetteer, &error);
            if (!places) {
                std::fprintf(stderr, "chronomap-predef: %s\n", error.c_str());
                return 1;
            }
            places->for_each_name([&](std::string_view name, const chronomap::places::Place&) {
                if (!keys.insert(chronomap::text::fold(name)).second) return;
                const std::vector<chronomap::places::Match> first = places->exact(name);
                if (!first.empty()) more.push_back({std::string(name), std::string(first.front().place->zone)});
            });
        }
        if (!chronomap::tzdb::write_name_index(names, std::move(named), std::move(more))) {
            std::fprintf(stderr, "chronomap-predef: cannot write %s\n", names.c_str());
            return 1;
        }
    }
    std::printf("%zu records written to %s\n", result.records.size(), out.c_str());
    return 0;
}
