// Fonts asked for by cell height, as the desktop's logical fonts are.
#pragma once

#include <QFont>
#include <QString>

namespace chronomap::platform {

// The faces drawn where the one asked for is not installed.
inline constexpr char kFallbackFamily[] = "DejaVu Sans";
inline constexpr char kFallbackFixedFamily[] = "DejaVu Sans Mono";

// The face when a font of that family is installed, else DejaVu Sans
// (fixed_pitch: DejaVu Sans Mono).
[[nodiscard]] QString family_for(const char* face, bool fixed_pitch);

// family_for(face, fixed_pitch) at the largest pixel size whose line height
// does not exceed cell_height.
// weight is the desktop's 100..900 scale.
[[nodiscard]] QFont font_for_cell_height(int cell_height, int weight, bool fixed_pitch, const char* face);

// Every font above is drawn unshaped and unhinted; this makes the
// application's default font (menus, message boxes) the same.
void use_plain_application_font();

}  // namespace chronomap::platform
