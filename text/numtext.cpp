#include "text/numtext.h"

#include <clocale>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace chronomap {

namespace {

// glibc always has the C locale, so this never comes back empty there.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

double parse_double_c(const char* text) {
    if (text == nullptr) return 0.0;
    const locale_t loc = c_locale();
    if (loc == static_cast<locale_t>(0)) return std::strtod(text, nullptr);
    return strtod_l(text, nullptr, loc);
}

long parse_long_c(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (is_c_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        // Accumulate toward the sign so LONG_MIN is reachable and nothing overflows.
        if (negative) {
            value = value < (LONG_MIN + digit) / 10 ? LONG_MIN : value * 10 - digit;
        } else {
            value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
        }
    }
    return value;
}

int format_c(char* buffer, std::size_t size, const char* format, ...) {
    const locale_t loc = c_locale();
    const locale_t previous =
        loc != static_cast<locale_t>(0) ? uselocale(loc) : static_cast<locale_t>(0);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (previous != static_cast<locale_t>(0)) uselocale(previous);
    return n;
}

}  // namespace chronomap
