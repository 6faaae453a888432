// 8-bit (Windows-1252) text to and from QString.
#pragma once

#include <cstddef>
#include <string>

#include <QString>

namespace chronomap::platform {

// Bytes up to the first NUL, never more than max_bytes.
[[nodiscard]] QString from_8bit(const char* bytes, std::size_t max_bytes);
// Each character to its byte; '?' for one the set cannot hold.
[[nodiscard]] std::string to_8bit(const QString& text);

}  // namespace chronomap::platform
