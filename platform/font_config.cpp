#include "platform/font_config.h"

#include <fontconfig/fontconfig.h>

#include <memory>

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QList>

#include "platform/fonts.h"
#include "resources/dialog_templates.h"

namespace chronomap::platform {

namespace {

struct FcDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
template <class T>
using FcPtr = std::unique_ptr<T, FcDeleter>;

FcPtr<FcPattern> family_pattern(const QByteArray& family) {
    FcPtr<FcPattern> pattern(FcPatternCreate());
    if (pattern != nullptr)
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    return pattern;
}

// A face of that family name is installed: no alias is followed.
bool installed(FcConfig* config, const QByteArray& family) {
    const FcPtr<FcPattern> pattern = family_pattern(family);
    const FcPtr<FcObjectSet> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (pattern == nullptr || objects == nullptr) return false;
    const FcPtr<FcFontSet> faces(FcFontList(config, pattern.get(), objects.get()));
    return faces != nullptr && faces->nfont > 0;
}

// The family a request for that name draws in: itself when installed, else
// what fontconfig's aliases and defaults make of it ("Sans Serif").
QByteArray drawn_family(FcConfig* config, const QByteArray& family) {
    if (installed(config, family)) return family;
    const FcPtr<FcPattern> pattern = family_pattern(family);
    if (pattern == nullptr) return {};
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const FcPtr<FcPattern> match(FcFontMatch(config, pattern.get(), &result));
    FcChar8* name = nullptr;
    if (match == nullptr || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch)
        return {};
    return QByteArray(reinterpret_cast<const char*>(name));
}

QByteArray xml_escaped(const QByteArray& text) {
    QByteArray out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// The families whose faces the program draws.
QList<QByteArray> drawn_families(FcConfig* config) {
    QList<QByteArray> families;
    const auto add = [&families](const QByteArray& family) {
        if (!family.isEmpty() && !families.contains(family)) families.append(family);
    };
    // The window's face is the dialogs'; where it is not installed, family_for
    // names the DejaVu faces outright.
    for (const resources::DialogTemplate* t :
         {&resources::kLocationDialog, &resources::kAboutDialog, &resources::kDisplayOptionsDialog}) {
        const QByteArray face(t->font_face);
        if (!face.isEmpty() && installed(config, face)) add(face);
    }
    add(kFallbackFamily);
    add(kFallbackFixedFamily);
    // The desktop's theme names these; a class without a font of its own has
    // the application's.
    QList<QByteArray> themed;
    themed.append(QApplication::font().family().toUtf8());
    for (const char* widget_class : {"QMenu", "QMenuBar", "QMessageBox", "QTipLabel", "QComboMenuItem",
                                     "QComboLineEdit", "QAbstractItemView", "QListView", "QPushButton",
                                     "QCheckBox", "QRadioButton", "QLabel", "QLineEdit", "QGroupBox"}) {
        const QByteArray family = QApplication::font(widget_class).family().toUtf8();
        if (!themed.contains(family)) themed.append(family);
    }
    for (const QByteArray& family : themed) add(drawn_family(config, family));
    return families;
}

}  // namespace

void use_only_drawn_faces(int few_faces) {
    // The desktop's own configuration, as the toolkit would load it.
    FcPtr<FcConfig> config(FcInitLoadConfigAndFonts());
    if (config == nullptr) return;
    const FcFontSet* installed_faces = FcConfigGetFonts(config.get(), FcSetSystem);
    if (installed_faces == nullptr || installed_faces->nfont <= few_faces) {
        // Made already: the toolkit need not read it again.
        FcConfigSetCurrent(config.get());
        return;
    }
    QByteArray accepted;
    for (const QByteArray& family : drawn_families(config.get())) {
        accepted += "<pattern><patelt name=\"family\"><string>" + xml_escaped(family) +
                    "</string></patelt></pattern>";
    }
    if (accepted.isEmpty()) {
        FcConfigSetCurrent(config.get());
        return;
    }
    // Every face of those families, in every style, so bold and italic text is
    // drawn from its own face as before; an empty pattern rejects the rest.
    const QByteArray select = "<fontconfig><selectfont><acceptfont>" + accepted +
                              "</acceptfont><rejectfont><pattern/></rejectfont></selectfont></fontconfig>";
    if (!FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(select.constData()),
                                        FcFalse) ||
        !FcConfigBuildFonts(config.get()))
        return;
    const FcFontSet* faces = FcConfigGetFonts(config.get(), FcSetSystem);
    if (faces == nullptr || faces->nfont == 0) return;
    // The current configuration holds its own reference.
    FcConfigSetCurrent(config.get());
}

}  // namespace chronomap::platform
