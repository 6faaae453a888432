// The program's icon (icon 110), for its windows.
#pragma once

#include <QIcon>

namespace chronomap::platform {

[[nodiscard]] QIcon program_icon();

}  // namespace chronomap::platform
