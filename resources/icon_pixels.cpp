// Writes icon 110 as a C++ table of pixels, so that the program shows it
// without reading an image file:
//   chronomap-icon-pixels ICON.png OUTPUT.cpp
#include <cstdio>

#include <QImage>
#include <QString>

#include "resources/assets.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: chronomap-icon-pixels ICON.png OUTPUT.cpp\n");
        return 2;
    }
    const QImage icon = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    constexpr int size = chronomap::resources::kIconSize;
    if (icon.width() != size || icon.height() != size) {
        std::fprintf(stderr, "chronomap-icon-pixels: %s is not a %d x %d image\n", argv[1], size, size);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out,
                 "// Made from icons/icon110.png by chronomap-icon-pixels.\n"
                 "#include \"resources/assets.h\"\n\n"
                 "namespace chronomap::resources {\n\n"
                 "const std::uint32_t kIconPixels[kIconSize * kIconSize] = {\n");
    for (int y = 0; y < size; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(icon.constScanLine(y));
        for (int x = 0; x < size; ++x) std::fprintf(out, "%s0x%08x,", x % 8 == 0 ? "\n    " : " ", row[x]);
    }
    std::fprintf(out, "\n};\n\n}  // namespace chronomap::resources\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
