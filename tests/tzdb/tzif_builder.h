// Small TZif files for tests: version 2, an empty 32-bit block, then the
// 64-bit data and the footer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chronomap::tzdb::testing {

struct Type {
    std::int32_t utoff;
    bool isdst;
};

inline void put32(std::string& bytes, std::uint32_t value) {
    for (int k = 3; k >= 0; --k) bytes.push_back(static_cast<char>(value >> (8 * k)));
}

// Byte offsets into what tzif() makes: the 64-bit block's header follows the
// first header (44 bytes) and its block (one type and four characters).
constexpr std::size_t kSecondHeader = 44 + 6 + 4;
constexpr std::size_t kLeapCountAt = kSecondHeader + 28;
constexpr std::size_t kTypeCountAt = kSecondHeader + 36;

inline std::string tzif(const std::string& footer, std::vector<Type> types = {},
                        std::vector<std::pair<std::int64_t, int>> transitions = {}) {
    if (types.empty()) types.push_back({0, false});
    auto header = [](std::string& bytes, std::uint32_t timecnt, std::uint32_t typecnt) {
        bytes += "TZif2";
        bytes.append(15, '\0');
        put32(bytes, 0);
        put32(bytes, 0);
        put32(bytes, 0);
        put32(bytes, timecnt);
        put32(bytes, typecnt);
        put32(bytes, 4);
    };
    std::string bytes;
    header(bytes, 0, 1);
    bytes.append(6, '\0');
    bytes += "ABC";
    bytes.push_back('\0');
    header(bytes, static_cast<std::uint32_t>(transitions.size()),
           static_cast<std::uint32_t>(types.size()));
    for (const auto& [at, type] : transitions) {
        put32(bytes, static_cast<std::uint32_t>(static_cast<std::uint64_t>(at) >> 32));
        put32(bytes, static_cast<std::uint32_t>(at));
    }
    for (const auto& [at, type] : transitions) bytes.push_back(static_cast<char>(type));
    for (const Type& t : types) {
        put32(bytes, static_cast<std::uint32_t>(t.utoff));
        bytes.push_back(t.isdst ? 1 : 0);
        bytes.push_back(0);
    }
    bytes += "ABC";
    bytes.push_back('\0');
    return bytes + "\n" + footer + "\n";
}

}  // namespace chronomap::tzdb::testing
