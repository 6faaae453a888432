#include "platform/fonts.h"

#include <algorithm>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QString>

namespace chronomap::platform {

namespace {

// Place names are Windows-1252 text, which needs no shaping: without it a face
// needs no shaper, whose tables cost tens of KiB and their reading at start.
// Unhinted outlines spare each face the auto-hinter's analysis; at these sizes
// they look as slight hinting, the usual desktop default, does.
void make_plain(QFont& font) {
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferNoHinting);
}

QFont::Weight qt_weight(int weight) {
    // 0 asks for no particular weight; Qt's scale is the same 100..900 one.
    if (weight <= 0) return QFont::Normal;
    return static_cast<QFont::Weight>(std::clamp(weight, 100, 900));
}

// Line heights of one face at any pixel size. Every size a font is set to
// costs a fontconfig match when Qt loads it; a raw font resized from the one
// loaded costs none, and rounds its metrics as QFontMetrics does.
class LineHeights {
public:
    explicit LineHeights(const QFont& font) : font_(font), raw_(QRawFont::fromFont(font)) {}

    int at(int pixels) {
        if (!raw_.isValid()) {
            font_.setPixelSize(pixels);
            return QFontMetrics(font_).height();
        }
        raw_.setPixelSize(pixels);
        return qRound(raw_.ascent()) + qRound(raw_.descent());
    }

private:
    QFont font_;
    QRawFont raw_;
};

// Most sans and monospace faces have a line of about 1.16 em: the face is
// first loaded at the size that gives, so that it is usually loaded once.
int likely_pixel_size(int cell_height) {
    return std::clamp(static_cast<int>(cell_height / 1.16), 1, cell_height);
}

}  // namespace

QString family_for(const char* face, bool fixed_pitch) {
    if (face != nullptr && *face != '\0') {
        const QString wanted = QString::fromLatin1(face);
        // Installed under that name: an alias fontconfig maps it to is not asked
        // after, which would cost a run of its whole configuration.
        if (QFontDatabase::families().contains(wanted, Qt::CaseInsensitive)) return wanted;
    }
    // Named outright: a style hint alone lands on whatever fontconfig prefers.
    return QString::fromLatin1(fixed_pitch ? kFallbackFixedFamily : kFallbackFamily);
}

QFont font_for_cell_height(int cell_height, int weight, bool fixed_pitch, const char* face) {
    QFont font(family_for(face, fixed_pitch));
    if (fixed_pitch) {
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    font.setWeight(qt_weight(weight));
    make_plain(font);
    if (cell_height <= 0) return font;
    int pixels = likely_pixel_size(cell_height);
    font.setPixelSize(pixels);
    LineHeights heights(font);
    // Some line heights cannot be reached at all: take the largest size that fits.
    // Line heights grow with the size.
    if (heights.at(pixels) <= cell_height) {
        while (pixels < cell_height && heights.at(pixels + 1) <= cell_height) ++pixels;
    } else {
        while (pixels > 1) {
            --pixels;
            if (heights.at(pixels) <= cell_height) break;
        }
    }
    font.setPixelSize(pixels);
    return font;
}

void use_plain_application_font() {
    // The menus share the window's faces only when drawn the same way.
    QFont font = QApplication::font();
    make_plain(font);
    QApplication::setFont(font);
}

}  // namespace chronomap::platform
