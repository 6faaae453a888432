#include "platform/text.h"

#include <QList>

#include "text/cp1252.h"

namespace chronomap::platform {

QString from_8bit(const char* bytes, std::size_t max_bytes) {
    QString text;
    if (bytes == nullptr) return text;
    for (std::size_t i = 0; i < max_bytes && bytes[i] != '\0'; ++i) {
        // Every Windows-1252 code point lies in the basic plane.
        text.append(QChar(static_cast<char16_t>(cp1252_to_unicode(static_cast<unsigned char>(bytes[i])))));
    }
    return text;
}

std::string to_8bit(const QString& text) {
    std::string bytes;
    // toUcs4 turns a lone surrogate into U+FFFD, which the set cannot hold either.
    for (const char32_t c : text.toUcs4()) bytes.push_back(static_cast<char>(unicode_to_cp1252(c)));
    return bytes;
}

}  // namespace chronomap::platform
