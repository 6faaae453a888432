// Chronomap's folder under one of the user's base directories, by the XDG
// rules: ${VARIABLE:-$HOME/under_home}/chronomap, a relative VARIABLE or HOME
// ignored.
#pragma once

#include <string>
#include <string_view>

namespace chronomap::posix {

// Empty when neither the variable nor a home gives an absolute folder.
[[nodiscard]] std::string chronomap_folder(const char* variable_value, const char* home,
                                           std::string_view under_home);

// The same from the environment: variable names the XDG variable
// ("XDG_STATE_HOME"), under_home its default below the home (".local/state").
[[nodiscard]] std::string chronomap_folder(const char* variable, std::string_view under_home);

}  // namespace chronomap::posix
