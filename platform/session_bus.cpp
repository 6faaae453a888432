#include "platform/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace chronomap::platform {

namespace {

bool exists(const std::string& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0;
}

bool launcher_in(std::string_view dir) {
    // An empty entry of PATH is the working directory, as execvp takes it.
    const std::string file = (dir.empty() ? std::string(".") : std::string(dir)) + "/dbus-launch";
    return access(file.c_str(), X_OK) == 0;
}

}  // namespace

bool session_bus_reachable(const char* address, const char* runtime_dir, const char* path,
                           const char* launcher_dir) {
    if (address != nullptr) return true;
    if (runtime_dir != nullptr && *runtime_dir != '\0' && exists(std::string(runtime_dir) + "/bus"))
        return true;
    if (launcher_dir != nullptr && launcher_in(launcher_dir)) return true;
    if (path == nullptr) return false;
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        if (launcher_in(rest.substr(0, colon))) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

void skip_unreachable_session_bus() {
    if (session_bus_reachable(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"),
                              std::getenv("PATH"), "/usr/bin"))
        return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace chronomap::platform
