// Writes the checked-in seed corpora: make_seeds <tests/fuzz/corpus>.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/files.h"
#include "zone/location.h"
#include "tests/support/places.h"

namespace {

using namespace chronomap;
namespace fs = std::filesystem;

using testing_support::local_place;
using testing_support::place;

std::string raw(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

std::string locations(std::int16_t keep_on_top, std::int16_t use_24_hour,
                      const std::vector<Location>& records) {
    const Settings s{keep_on_top, use_24_hour};
    std::string out = raw(&s, sizeof s);
    for (const Location& r : records) out += raw(&r, sizeof r);
    return out;
}

void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path root = argv[1];

    // Places as the program writes them, and as hand-made files may hold them.
    Location fixed = place("Fixed", 5.75f);
    fixed.observes_dst = 1;
    fixed.dst_method = kMethodFixed;
    std::memcpy(fixed.dst_start, "apr 2\0zzzzzz", 12);
    std::memcpy(fixed.dst_end, "oct 29\0yyyyy", 12);
    Location rule = place("Rule", -3.5f);
    rule.observes_dst = 1;
    rule.dst_method = kMethodOther;
    set_rule_date(rule.dst_start, {kOrdinalLast, 6, 11});
    set_rule_date(rule.dst_end, {kOrdinalSecond, 0, 0});
    Location odd = place("Odd", std::nanf(""));
    odd.observes_dst = 7;
    odd.dst_method = 9;
    set_rule_date(odd.dst_start, {-4, 12, 40});
    Location huge = place("Huge", 1e30f);
    huge.observes_dst = 1;
    huge.dst_method = kMethodNorthAmerican;
    set_rule_date(huge.dst_start, {9, -1, 12});
    Location renamed = place("Rio de Janeiro", -3);
    std::memcpy(renamed.name, "Rio", 4);
    const Location unterminated = place(std::string(42, 'M'), 1);
    const Location longest = place(std::string(39, 'L'), 12);
    Location home = make_default_local();
    Location away = local_place("Away", 9.5f, -1);
    away.observes_dst = 1;
    away.dst_method = kMethodEuropean;
    apply_preset(kMethodEuropean, away.dst_start, away.dst_end);

    const fs::path loc = root / "locations_file";
    put(loc / "short.dat", std::string("\x01\x00\x01", 3));
    put(loc / "default.dat", locations(0, 0, {home}));
    put(loc / "written.dat",
        locations(1, 1, {longest, fixed, place("paris", 1), place("Paris", 1), rule, home}));
    put(loc / "hand_made.dat", locations(5, -1, {away, unterminated, odd, renamed, huge, home,
                                                 place("PARIS", 2)}) +
                                   std::string(40, '\x7f'));
    put(loc / "no_local.dat", locations(0, 1, {place("Zurich", 1), place("\xC5land", 2)}));

    const fs::path pre = root / "predefined_file";
    const std::vector<Location> table = {place("Adelaide", 9.5f), fixed, rule, odd};
    std::string table_bytes;
    for (const Location& r : table) table_bytes += raw(&r, sizeof r);
    const std::int32_t count = static_cast<std::int32_t>(table.size());
    put(pre / "table.dat", table_bytes + raw(&count, sizeof count));
    put(pre / "cut.dat", table_bytes.substr(0, 2 * sizeof(Location) + 50));
    put(pre / "one_short.dat", table_bytes.substr(0, sizeof(Location) - 1));

    const fs::path hours = root / "hours_text";
    const char* hour_texts[] = {"5.5",  "-12",   "12.25",  " +3 hours", "nan",
                                "1e39", ".25",   "5.1",    "-0x1p2",    "0000000000000000005.5",
                                "  Paris  ", "\t-3.25e0 x"};
    int n = 0;
    for (const char* t : hour_texts) put(hours / ("seed" + std::to_string(n++)), t);

    const fs::path dates = root / "fixed_date";
    const char* date_texts[] = {"apr 2",   "oct 29",     "FEB 29", "APR-02",        "APR",
                                "MAY 1X",  " jan  31 x", "dec -0", "sep 99999999999", "     ",
                                "Jun\t30", "apr \t 5"};
    n = 0;
    for (const char* t : date_texts) put(dates / ("seed" + std::to_string(n++)), t);
    return 0;
}
