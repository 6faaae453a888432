#include "posix/user_folder.h"

#include <cstdlib>

namespace chronomap::posix {

std::string chronomap_folder(const char* variable_value, const char* home,
                             std::string_view under_home) {
    if (variable_value != nullptr && variable_value[0] == '/')
        return std::string(variable_value) + "/chronomap";
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/" + std::string(under_home) + "/chronomap";
}

std::string chronomap_folder(const char* variable, std::string_view under_home) {
    return chronomap_folder(std::getenv(variable), std::getenv("HOME"), under_home);
}

}  // namespace chronomap::posix
