// 8-bit text is Windows-1252; every byte maps to a code point and back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace chronomap {

// What a broken UTF-8 sequence decodes to.
constexpr char32_t kReplacementCharacter = U'\uFFFD';

[[nodiscard]] char32_t cp1252_to_unicode(unsigned char byte);
// The byte for a code point, or '?' when the set cannot hold it.
[[nodiscard]] unsigned char unicode_to_cp1252(char32_t code_point);

[[nodiscard]] std::string cp1252_to_utf8(std::string_view bytes);
// The same, appended to out: no string of its own for each name.
void append_cp1252_as_utf8(std::string& out, std::string_view bytes);
// Code points as UTF-8.
[[nodiscard]] std::string utf8_from_code_points(std::u32string_view code_points);
// UTF-8 as code points; each broken sequence (its longest valid prefix)
// becomes one kReplacementCharacter.
[[nodiscard]] std::u32string code_points_from_utf8(std::string_view utf8);
// Invalid UTF-8 sequences and unmappable characters become '?'.
[[nodiscard]] std::string utf8_to_cp1252(std::string_view utf8);

}  // namespace chronomap
