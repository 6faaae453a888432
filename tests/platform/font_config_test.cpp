// The faces drawn with the narrowed font list against the full one. Both are
// made once per process, so each is a run of this program of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCryptographicHash>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include "platform/font_config.h"
#include "platform/fonts.h"

namespace {

constexpr const char* kChildMode = "CHRONOMAP_FACES_CHILD";

// What one font draws: its face and file, and the pixels of a sample text.
std::string drawn(const char* role, const QFont& font) {
    QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(2, 30, QStringLiteral("Sydney 10:45 PM  Tue \u00e9\u20ac"));
    }
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray pixels = QCryptographicHash::hash(
        QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha1);
    return std::string(role) + ": " + QFontInfo(font).family().toStdString() + " / " +
           raw.styleName().toStdString() + " " + std::to_string(QFontInfo(font).pixelSize()) + "px " +
           pixels.toHex().toStdString() + "\n";
}

int child(int argc, char** argv, const QByteArray& mode) {
    QApplication app(argc, argv);
    // However few faces this machine has, or however many.
    if (mode == "narrowed") chronomap::platform::use_only_drawn_faces(0);
    if (mode == "kept") chronomap::platform::use_only_drawn_faces(INT_MAX);
    using chronomap::platform::font_for_cell_height;
    std::string out;
    QFont bold = QApplication::font();
    bold.setBold(true);
    QFont italic = QApplication::font();
    italic.setItalic(true);
    out += drawn("application", QApplication::font());
    out += drawn("application bold", bold);
    out += drawn("application italic", italic);
    out += drawn("menu", QApplication::font("QMenu"));
    out += drawn("names", font_for_cell_height(14, 600, false, "MS Sans Serif"));
    out += drawn("lines", font_for_cell_height(14, 400, false, "MS Sans Serif"));
    out += drawn("times", font_for_cell_height(13, 500, true, nullptr));
    out += drawn("dialogs", QFont(chronomap::platform::family_for("MS Sans Serif", false), 11));
    for (const QString& family : QFontDatabase::families())
        out += "family " + family.toStdString() + "\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

std::string program_path() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

struct Faces {
    std::string drawn;                  // one line a role
    std::vector<std::string> families;  // what the toolkit lists
};

Faces run_child(const char* mode) {
    char runtime[] = "/tmp/chronomap-faces.XXXXXX";
    const std::string folder = ::mkdtemp(runtime) != nullptr ? runtime : "/tmp";
    const std::string command = std::string("env ") + kChildMode + "=" + mode +
                                " QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + folder + "' '" +
                                program_path() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    ::rmdir(folder.c_str());
    Faces faces;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("family ", 0) == 0) faces.families.push_back(line.substr(7));
        else faces.drawn += line + "\n";
    }
    return faces;
}

bool lists(const Faces& faces, const std::string& family) {
    for (const std::string& f : faces.families)
        if (f == family) return true;
    return false;
}

// The window's, dialogs' and menus' text, bold and italic included, comes out
// pixel for pixel the same from the same face, with the desktop's rendering
// settings; only faces nothing draws are gone.
TEST(OnlyDrawnFaces, DrawEveryRoleAsTheFullListDoes) {
    const Faces full = run_child("full");
    const Faces narrowed = run_child("narrowed");
    ASSERT_FALSE(full.drawn.empty());
    EXPECT_EQ(narrowed.drawn, full.drawn);
    ASSERT_FALSE(narrowed.families.empty());
    for (const std::string& family : narrowed.families) EXPECT_TRUE(lists(full, family)) << family;
    EXPECT_TRUE(lists(narrowed, "DejaVu Sans"));
    EXPECT_TRUE(lists(narrowed, "DejaVu Sans Mono"));
    // Installed with DejaVu's core package, drawn by nothing.
    if (lists(full, "DejaVu Serif")) EXPECT_FALSE(lists(narrowed, "DejaVu Serif"));
    else if (qEnvironmentVariable("CI") == QLatin1String("true")) ADD_FAILURE() << "DejaVu Serif missing";
    else GTEST_SKIP() << "DejaVu Serif is not installed: nothing shows the narrowing";
}

// A machine with few faces keeps them all: loading them costs less than narrowing.
TEST(OnlyDrawnFaces, FewFacesAreAllKept) {
    const Faces full = run_child("full");
    const Faces kept = run_child("kept");
    EXPECT_EQ(kept.drawn, full.drawn);
    EXPECT_EQ(kept.families, full.families);
}

}  // namespace

int main(int argc, char** argv) {
    const QByteArray mode = qgetenv(kChildMode);
    if (!mode.isEmpty()) return child(argc, argv, mode);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
