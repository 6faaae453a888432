#include "platform/fonts.h"

#include <algorithm>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace chronomap::platform {

namespace {

QString family_for(const char* face, bool fixed_pitch) {
    if (face != nullptr && *face != '\0') {
        const QString wanted = QString::fromLatin1(face);
        if (QFontDatabase::families().contains(wanted, Qt::CaseInsensitive)) return wanted;
    }
    // Named outright: a style hint alone lands on whatever fontconfig prefers.
    return fixed_pitch ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans");
}

QFont::Weight qt_weight(int weight) {
    // 0 asks for no particular weight; Qt's scale is the same 100..900 one.
    if (weight <= 0) return QFont::Normal;
    return static_cast<QFont::Weight>(std::clamp(weight, 100, 900));
}

}  // namespace

QFont font_for_cell_height(int cell_height, int weight, bool fixed_pitch, const char* face) {
    QFont font(family_for(face, fixed_pitch));
    font.setStyleHint(fixed_pitch ? QFont::Monospace : QFont::SansSerif);
    font.setFixedPitch(fixed_pitch);
    font.setWeight(qt_weight(weight));
    if (cell_height <= 0) return font;
    // Some line heights cannot be reached at all: take the largest size that fits.
    for (int pixels = cell_height; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= cell_height) return font;
    }
    font.setPixelSize(1);
    return font;
}

}  // namespace chronomap::platform
