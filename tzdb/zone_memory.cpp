#include "tzdb/zone_memory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "posix/user_folder.h"
#include "tzdb/computer_zone.h"

namespace chronomap::tzdb {

namespace {

constexpr std::string_view kHeader = "chronomap local zone 1\n";
constexpr std::string_view kEnd = "end\n";
// Far above any real memory: 32 pairs of a record and an identity.
constexpr std::size_t kMaxMemorySize = 64 * 1024;

bool same_bytes(const Location& a, const Location& b) {
    return std::memcmp(&a, &b, sizeof(Location)) == 0;
}

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string hex(const Location& record) {
    return hex(std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
}

std::optional<std::string> unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t k = 0; k < text.size(); k += 2) {
        const int high = digit(text[k]), low = digit(text[k + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::optional<Location> unhex_record(std::string_view text) {
    const std::optional<std::string> bytes = unhex(text);
    if (!bytes || bytes->size() != sizeof(Location)) return std::nullopt;
    Location record;
    std::memcpy(&record, bytes->data(), sizeof record);
    return record;
}

// "word a b" into its two fields after word.
bool split(std::string_view line, std::string_view word, std::string_view& a, std::string_view& b) {
    if (!line.starts_with(word) || line.size() <= word.size() || line[word.size()] != ' ')
        return false;
    line.remove_prefix(word.size() + 1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    a = line.substr(0, space);
    b = line.substr(space + 1);
    return true;
}

std::optional<ZoneMemory> parse(std::string_view text) {
    if (!text.starts_with(kHeader) || !text.ends_with(kEnd)) return std::nullopt;
    text.remove_prefix(kHeader.size());
    text.remove_suffix(kEnd.size());
    ZoneMemory memory;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        std::string_view a, b;
        if (split(line, "followed", a, b)) {
            std::optional<std::string> zone = unhex(a);
            const std::optional<Location> fit = unhex_record(b);
            if (!zone || zone->empty() || !fit) return std::nullopt;
            memory.followed = std::move(*zone);
            memory.fit = fit;
        } else if (split(line, "kept", a, b)) {
            const std::optional<Location> record = unhex_record(a);
            std::optional<std::string> zone = unhex(b);
            if (!record || !zone || zone->empty() || memory.kept.size() >= kMaxKeptPairs)
                return std::nullopt;
            memory.kept.push_back({*record, std::move(*zone)});
        } else {
            return std::nullopt;
        }
    }
    return memory;
}

std::string serialise(const ZoneMemory& memory) {
    std::string text(kHeader);
    if (!memory.followed.empty() && memory.fit)
        text += "followed " + hex(memory.followed) + " " + hex(*memory.fit) + "\n";
    for (const KeptPair& pair : memory.kept)
        text += "kept " + hex(pair.record) + " " + hex(pair.zone) + "\n";
    text += kEnd;
    return text;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int make_folders(const std::string& folder) {
    for (std::size_t slash = 1; slash <= folder.size(); ++slash) {
        if (slash != folder.size() && folder[slash] != '/') continue;
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

}  // namespace

bool ZoneMemory::keeps(const Location& record, const std::string& zone) const {
    return std::any_of(kept.begin(), kept.end(), [&](const KeptPair& pair) {
        return pair.zone == zone && same_bytes(pair.record, record);
    });
}

void ZoneMemory::follow(const std::string& zone, const Location& fitted) {
    followed = zone;
    fit = fitted;
}

void ZoneMemory::keep(const Location& record, const std::string& zone) {
    if (keeps(record, zone)) return;
    if (kept.size() >= kMaxKeptPairs) kept.erase(kept.begin());
    kept.push_back({record, zone});
}

void ZoneMemory::forget(const Location& record) {
    std::erase_if(kept, [&](const KeptPair& pair) { return same_bytes(pair.record, record); });
}

bool operator==(const ZoneMemory& a, const ZoneMemory& b) { return serialise(a) == serialise(b); }

namespace {

std::string in_folder(const std::string& folder) { return folder.empty() ? folder : folder + "/local-zone"; }

}  // namespace

std::string zone_memory_path(const char* xdg_config_home, const char* home) {
    return in_folder(posix::chronomap_folder(xdg_config_home, home, ".config"));
}

std::string zone_memory_path() {
    // Without HOME the account's own home: the memory is what keeps a question from coming back.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return zone_memory_path(std::getenv("XDG_CONFIG_HOME"), home);
}

ZoneMemory read_zone_memory(const std::string& path) {
    if (path.empty()) return {};
    const std::optional<std::string> bytes = read_zone_file(path);
    if (!bytes || bytes->size() > kMaxMemorySize) return {};
    return parse(*bytes).value_or(ZoneMemory{});
}

int write_zone_memory(const std::string& path, const ZoneMemory& memory) {
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) return ENOENT;
    const std::string folder = path.substr(0, slash);
    if (const int error = make_folders(folder); error != 0) return error;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    if (!write_all(fd, serialise(memory)) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return 0;
}

}  // namespace chronomap::tzdb
