#include "tzdb/fit.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

#include "text/numtext.h"
#include "zone/clock.h"
#include "zone/wall_time.h"

namespace chronomap::tzdb {

namespace {

namespace chr = std::chrono;

// The real day of one change in each year of the fit; none where the year's
// changes are not one start and one end.
using RealDays = std::vector<std::optional<chr::sys_days>>;

std::string hours_text(std::int32_t seconds) {
    char text[16];
    format_c(text, sizeof text, "%+.2f", seconds / 3600.0);
    return text;
}

// Any offset a file can hold, the most negative included.
std::string hours_minutes_text(std::int64_t seconds) {
    char text[32];
    const std::int64_t magnitude = std::abs(seconds);
    format_c(text, sizeof text, "%c%02d:%02d", seconds < 0 ? '-' : '+',
             static_cast<int>(magnitude / 3600), static_cast<int>(magnitude / 60 % 60));
    return text;
}

std::string rule_text(const RuleDate& rule) {
    return std::string(kOrdinalNames[rule.ordinal]) + " " + kWeekdayNames[rule.weekday] + " " +
           kMonthNames[rule.month];
}

std::string date_text(chr::sys_days day) {
    const chr::year_month_day date{day};
    char text[32];
    format_c(text, sizeof text, "%s %s %u", kWeekdayNames[chr::weekday{day}.c_encoding()],
             kMonthNames[static_cast<unsigned>(date.month()) - 1],
             static_cast<unsigned>(date.day()));
    return text;
}

// Every rule date the fit tries names a day: ordinal, weekday and month are in range.
chr::sys_days named_day(const RuleDate& rule, int year) { return *rule_day(rule, year); }

struct Choice {
    RuleDate rule{};
    int right_years = 0;
    bool right_in_year = false;
};

// The rule date that names the real day in the most years of the cycle; ties go
// to one right in the reference year, then to the smallest total miss in days.
// Where no rule date is right in even half the years (the changes follow no
// weekday rule, as with Ramadan), the one nearest the reference year's day wins.
Choice best_rule(const RealDays& real, int first_year) {
    struct Score {
        RuleDate rule;
        int right_years;
        std::int64_t miss_in_year;
        std::int64_t total_miss;
    };
    // A year without a real day counts as a miss of a whole year.
    constexpr std::int64_t kNoDayMiss = 366;
    std::vector<Score> scores;
    for (std::int16_t month = 0; month < 12; ++month)
        for (std::int16_t ordinal = kOrdinalFirst; ordinal <= kOrdinalLast; ++ordinal)
            for (std::int16_t weekday = 0; weekday < 7; ++weekday) {
                Score score{{ordinal, weekday, month}, 0, 0, 0};
                for (std::size_t k = 0; k < real.size(); ++k) {
                    const chr::sys_days named = named_day(score.rule, first_year + static_cast<int>(k));
                    const std::int64_t miss =
                        real[k] ? std::abs((*real[k] - named).count()) : kNoDayMiss;
                    if (miss == 0) ++score.right_years;
                    if (k == 0) score.miss_in_year = real[k] ? miss : 0;
                    score.total_miss += miss;
                }
                scores.push_back(score);
            }
    int most_right = 0;
    for (const Score& score : scores) most_right = std::max(most_right, score.right_years);
    const bool weekday_rule = 2 * most_right >= static_cast<int>(real.size());
    auto better = [&](const Score& candidate, const Score& best) {
        const bool candidate_in_year = candidate.miss_in_year == 0;
        const bool best_in_year = best.miss_in_year == 0;
        if (weekday_rule) {
            if (candidate.right_years != best.right_years)
                return candidate.right_years > best.right_years;
            if (candidate_in_year != best_in_year) return candidate_in_year;
        } else {
            if (candidate.miss_in_year != best.miss_in_year)
                return candidate.miss_in_year < best.miss_in_year;
            if (candidate.right_years != best.right_years)
                return candidate.right_years > best.right_years;
        }
        return candidate.total_miss < best.total_miss;
    };
    const Score* best = &scores[0];
    for (const Score& score : scores)
        if (better(score, *best)) best = &score;
    return {best->rule, best->right_years, real[0] && best->miss_in_year == 0};
}

std::int16_t preset_method(const RuleDate& start, const RuleDate& end) {
    for (std::int16_t method = kMethodNorthAmerican; method <= kMethodUK; ++method) {
        unsigned char preset_start[kBlockSize] = {}, preset_end[kBlockSize] = {};
        apply_preset(method, preset_start, preset_end);
        if (get_rule_date(preset_start) == start && get_rule_date(preset_end) == end) return method;
    }
    return kMethodOther;
}

// Nearest midnight of standard time to a UTC instant; noon goes up.
chr::sys_days nearest_std_midnight(std::int64_t utc, std::int32_t std_offset) {
    return chr::floor<chr::days>(chr::sys_seconds{chr::seconds{utc + std_offset + 43200}});
}

// The computer clock on UTC reading the UTC instant t.
ClockReading utc_reading(std::int64_t t) {
    const WallFields fields = wall_fields(t);
    return ClockReading{static_cast<int>(fields.year), fields.month, fields.day,
                        fields.hour, fields.minute, fields.second};
}

}  // namespace

ZoneFit left_out(const std::string& reason) {
    ZoneFit fit;
    fit.how = "left out: " + reason;
    return fit;
}

ZoneFit fit_record(const TzData& zone, int year, OffsetRange range) {
    ZoneFit fit;
    const OffsetHistory history = offset_history(zone, year_start_utc(year + kFitYears + 1));
    const std::int64_t year_start = year_start_utc(year), year_end = year_start_utc(year + 1);

    auto changes_in = [&](int in_year) {
        std::vector<OffsetChange> found;
        const std::int64_t from = year_start_utc(in_year), to = year_start_utc(in_year + 1);
        for (const OffsetChange& change : history.changes)
            if (change.at >= from && change.at < to) found.push_back(change);
        return found;
    };
    const std::vector<OffsetChange> in_year = changes_in(year);
    std::set<std::int32_t> offsets{history.offset_at(year_start)};
    for (const OffsetChange& change : in_year) offsets.insert(change.after);

    std::int32_t std_offset = *offsets.begin();
    bool dst = false;
    std::string note;
    if (offsets.size() > 2) {
        return left_out("its clocks take " + std::to_string(offsets.size()) +
                        " different offsets in " + std::to_string(year));
    }
    if (offsets.size() == 2) {
        const std::int32_t summer = *offsets.rbegin();
        const std::int64_t saving = std::int64_t{summer} - std_offset;
        if (saving != 3600) {
            return left_out("daylight saving of " + std::to_string(saving / 60) +
                            " minutes (" + hours_minutes_text(std_offset) + " / " +
                            hours_minutes_text(summer) + ")");
        }
        int starts = 0, ends = 0;
        for (const OffsetChange& change : in_year) (change.after == summer ? starts : ends)++;
        if (starts == 1 && ends == 1) {
            dst = true;
        } else {
            std_offset = history.offset_at(year_end - 1);
            note = "its clocks change " + std::to_string(in_year.size()) + " times in " +
                   std::to_string(year) + "; taken as GMT" + hours_text(std_offset) + " all year";
        }
    }
    if (std_offset % 900 != 0)
        return left_out("standard offset " + hours_minutes_text(std_offset) + " is not a quarter hour");
    if (range == OffsetRange::DialogRange && (std_offset < -12 * 3600 || std_offset > 14 * 3600)) {
        return left_out("standard offset " + hours_minutes_text(std_offset) +
                        " lies outside -12 to +14 hours");
    }

    Location& record = fit.record;
    record = make_blank();
    record.gmt_offset = static_cast<float>(std_offset / 3600.0);
    record.observes_dst = 0;
    Choice start, end;
    if (dst) {
        const std::int32_t summer = std_offset + 3600;
        RealDays starts(kFitYears), ends(kFitYears);
        for (int k = 0; k < kFitYears; ++k) {
            int start_count = 0, end_count = 0, other = 0;
            std::int64_t started_at = 0, ended_at = 0;
            for (const OffsetChange& change : changes_in(year + k)) {
                if (change.before == std_offset && change.after == summer) {
                    ++start_count;
                    started_at = change.at;
                } else if (change.before == summer && change.after == std_offset) {
                    ++end_count;
                    ended_at = change.at;
                } else {
                    ++other;
                }
            }
            if (other == 0 && start_count == 1 && end_count == 1) {
                starts[k] = nearest_std_midnight(started_at, std_offset);
                ends[k] = nearest_std_midnight(ended_at, std_offset);
            }
        }
        start = best_rule(starts, year);
        end = best_rule(ends, year);
        record.observes_dst = 1;
        record.dst_method = preset_method(start.rule, end.rule);
        set_rule_date(record.dst_start, start.rule);
        set_rule_date(record.dst_end, end.rule);
        if (!start.right_in_year || !end.right_in_year || start.right_years < kFitYears ||
            end.right_years < kFitYears) {
            std::string text = "rule right in " + std::to_string(start.right_years) +
                               " (start) and " + std::to_string(end.right_years) + " (end) of " +
                               std::to_string(kFitYears) + " years from " + std::to_string(year);
            if (!start.right_in_year && starts[0])
                text += "; " + std::to_string(year) + " starts " + date_text(*starts[0]) +
                        ", the rule says " + date_text(named_day(start.rule, year));
            if (!end.right_in_year && ends[0])
                text += "; " + std::to_string(year) + " ends " + date_text(*ends[0]) +
                        ", the rule says " + date_text(named_day(end.rule, year));
            note = text;
        }
    }

    // Hour by hour through the reference year, as the clock shows the record
    // with the computer clock on UTC.
    const Location utc_computer = make_blank();
    for (std::int64_t t = year_start + 1800; t < year_end; t += 3600) {
        const PlaceTime shown = place_time(record, utc_computer, utc_reading(t));
        if (shown.place - shown.gmt != history.offset_at(t)) ++fit.wrong_hours;
    }
    fit.right_in_year = dst ? fit.wrong_hours <= 8 : fit.wrong_hours == 0;
    if (!fit.right_in_year && note.empty()) note = "its clocks change far from midnight";

    std::string description = "GMT" + hours_text(std_offset);
    if (dst)
        description += ", daylight saving " + rule_text(start.rule) + " to " + rule_text(end.rule) +
                       " (" + kMethodNames[record.dst_method] + ")";
    else
        description += ", no daylight saving";
    if (dst || fit.wrong_hours > 0)
        description += "; off in " + std::to_string(fit.wrong_hours) +
                       (fit.wrong_hours == 1 ? " hour of " : " hours of ") + std::to_string(year);
    if (note.empty()) {
        fit.status = FitStatus::Exact;
        fit.how = description;
    } else {
        fit.status = FitStatus::Approximated;
        fit.how = description + "; " + note;
    }
    return fit;
}

}  // namespace chronomap::tzdb
