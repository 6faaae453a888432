// Numbers as text in the C locale, whatever the user's locale.
#pragma once

#include <cstddef>
#include <string>

namespace chronomap {

// strtod's rules (leading blanks, sign, exponent, stops at the first misfit,
// 0.0 with no number; "nan"/"inf" are numbers) in the C locale.
[[nodiscard]] double parse_double_c(const char* text);
// strtol-like: optional sign, decimal digits up to the first other char, 0 if none.
// Saturates instead of overflowing.
[[nodiscard]] long parse_long_c(const char* text);

// printf-style formatting in the C locale, bounded by size; returns the
// length snprintf would have written.
int format_c(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace chronomap
