// The fonts the toolkit is shown: only the faces the program draws.
#pragma once

namespace chronomap::platform {

// Resolves, once, the faces the program draws with the desktop's fontconfig
// configuration: the dialogs' face when installed, the DejaVu faces of
// family_for, and the families the desktop's theme gives the application,
// its menus and message boxes. Then gives the process that same configuration
// (rendering settings, aliases, the user's own rules) with every other face
// left out, so the toolkit never loads a desktop's thousands of faces.
// Where no more than few_faces are installed the toolkit loads them sooner
// than they are narrowed, and the full configuration is kept.
// Call once the application object exists and before anything uses a font;
// any failure leaves the full configuration in place.
inline constexpr int kFewFaces = 100;
void use_only_drawn_faces(int few_faces = kFewFaces);

}  // namespace chronomap::platform
