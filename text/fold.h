// A search key for Windows-1252 text: what a user types and what a name holds
// compare equal when they differ only in case, accents and punctuation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace chronomap::text {

// Lower-case ASCII words separated by one blank, no blank at either end:
// letters lose their accents ("Ø" is "o", "ß" is "ss", "Æ" is "ae"),
// digits stay, and every run of anything else (blanks, punctuation,
// symbols, control bytes) separates words. "St. Petersburg" and
// "st-petersburg" both give "st petersburg".
[[nodiscard]] std::string fold(std::string_view cp1252);
// The same, appended to out.
void append_fold(std::string& out, std::string_view cp1252);
// The same, written to out, which has room for 2 * cp1252.size() bytes; the
// folded size.
std::size_t fold_into(char* out, std::string_view cp1252);

}  // namespace chronomap::text
