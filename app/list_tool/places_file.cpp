#include "app/list_tool/places_file.h"

#include <cstdio>

#include "store/files.h"

namespace chronomap::list_tool {

namespace {

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::string data_folder_file(const char* xdg_data_home, const char* home) {
    const std::string data_home = is_set(xdg_data_home) ? std::string(xdg_data_home)
                                  : std::string(is_set(home) ? home : "") + "/.local/share";
    return data_home + "/chronomap/" + kLocationsFile;
}

std::string places_file(const std::string* named, bool here_exists, const char* xdg_data_home,
                        const char* home) {
    if (named != nullptr) return *named;
    if (here_exists) return std::string("./") + kLocationsFile;
    return data_folder_file(xdg_data_home, home);
}

std::string shown_file_name(std::string_view path) {
    std::string shown;
    const auto hex = [&shown](unsigned char byte) {
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", byte);
        shown += code;
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        const bool c1 = byte == 0xC2 && i + 1 < path.size() &&
                        static_cast<unsigned char>(path[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(path[i + 1]) <= 0x9F;
        if (byte == '\\') {
            shown += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            hex(byte);
        } else if (c1) {
            hex(byte);
            hex(static_cast<unsigned char>(path[++i]));
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

}  // namespace chronomap::list_tool
