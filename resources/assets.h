// Where the built-in icon and help document live.
#pragma once

namespace chronomap::resources {

// Icon 110: 32 x 32.
inline constexpr const char* kIconPath = ":/chronomap/icon110.png";
// The help document and the anchor of its contents.
inline constexpr const char* kHelpDocument = "qrc:/chronomap/help/chronomap.html";
inline constexpr const char* kHelpContents = "contents";

}  // namespace chronomap::resources
