// The screen resolution's test seam: a value set here stands for the run, and
// measuring does not read the screen afterwards.
#pragma once

#include "platform/screen.h"

namespace chronomap::platform {

void set_screen_resolution(ScreenResolution r);

}  // namespace chronomap::platform
