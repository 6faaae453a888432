// The application's style: the desktop's own, with nothing read from image
// files before it is shown.
#pragma once

namespace chronomap::platform {

// Call once the application exists and before the first widget is made.
void use_desktop_style();

}  // namespace chronomap::platform
