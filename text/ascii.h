// ASCII letter case, the only case the list order and the month words know.
#pragma once

namespace chronomap::text {

// a..z to A..Z; every other byte (accented letters included) as it is.
constexpr unsigned char fold_upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
constexpr char fold_upper(char c) {
    return static_cast<char>(fold_upper(static_cast<unsigned char>(c)));
}

}  // namespace chronomap::text
