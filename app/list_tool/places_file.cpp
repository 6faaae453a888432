#include "app/list_tool/places_file.h"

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

}  // namespace chronomap::list_tool
