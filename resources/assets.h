// The built-in icon, and where the help document lives.
#pragma once

#include <cstdint>

namespace chronomap::resources {

// Icon 110: 32 x 32 pixels, 0xAARRGGBB row by row, made from icons/icon110.png
// when building, so that showing it reads no image file.
inline constexpr int kIconSize = 32;
extern const std::uint32_t kIconPixels[kIconSize * kIconSize];
// The help document and the anchor of its contents.
inline constexpr const char* kHelpDocument = "qrc:/chronomap/help/chronomap.html";
inline constexpr const char* kHelpContents = "contents";

}  // namespace chronomap::resources
