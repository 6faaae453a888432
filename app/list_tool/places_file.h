// Which places file chronomap-list reads.
#pragma once

#include <string>
#include <string_view>

namespace chronomap::list_tool {

// The data folder's file, where script/run and the launcher keep it:
// ${XDG_DATA_HOME:-$HOME/.local/share}/chronomap/chronomp.dat. Either
// variable may be null (unset); an empty one counts as unset, as in the shell.
[[nodiscard]] std::string data_folder_file(const char* xdg_data_home, const char* home);

// --file when given, else ./chronomp.dat when something of that name is in
// the working folder, else the data folder's file.
[[nodiscard]] std::string places_file(const std::string* named, bool here_exists,
                                      const char* xdg_data_home, const char* home);

// A file name for a message on the terminal: control bytes (and UTF-8's C1
// controls) as \xHH and a backslash doubled, so a name cannot break the line
// or send the terminal an escape sequence, and reads back unambiguously.
[[nodiscard]] std::string shown_file_name(std::string_view path);

}  // namespace chronomap::list_tool
