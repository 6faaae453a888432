// ASCII letter case, the only case the list order and the month words know.
#pragma once

#include <bit>
#include <cstdint>

namespace chronomap::text {

// a..z to A..Z; every other byte (accented letters included) as it is.
constexpr unsigned char fold_upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
constexpr char fold_upper(char c) {
    return static_cast<char>(fold_upper(static_cast<unsigned char>(c)));
}

// Of eight bytes of a name read as a little-endian word, how many come before
// its first NUL: 8 when there is none.
constexpr int bytes_before_nul(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    // Its lowest bit marks the first zero byte; the others may be false.
    const std::uint64_t zero = (word - kOnes) & ~word & kHighs;
    return zero == 0 ? 8 : std::countr_zero(zero) / 8;
}
// A little-endian word's first n bytes (0 to 8) as a mask.
constexpr std::uint64_t first_bytes(int n) { return n == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * n); }

}  // namespace chronomap::text
