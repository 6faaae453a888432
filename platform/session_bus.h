// The desktop's message bus, where the toolkit looks for a screen reader.
#pragma once

namespace chronomap::platform {

// Whether the D-Bus library could find a session bus: one named in address
// (DBUS_SESSION_BUS_ADDRESS, when set at all), the user's bus socket
// runtime_dir/bus, or a dbus-launch to ask (X11 autolaunch) in launcher_dir
// or on path.
[[nodiscard]] bool session_bus_reachable(const char* address, const char* runtime_dir,
                                         const char* path, const char* launcher_dir);

// Before the QApplication is made. With no session bus to be found, the D-Bus
// library still forks to look for dbus-launch, and the accessibility bridge
// holds the start for it; the bus is then named as disabled, so the search
// fails at once as it would have failed anyway. A bus that can be found
// (a screen reader's) is left to be found.
void skip_unreachable_session_bus();

}  // namespace chronomap::platform
