#include "platform/icon.h"

#include <QImage>
#include <QPixmap>

#include "resources/assets.h"

namespace chronomap::platform {

QIcon program_icon() {
    const QImage pixels(reinterpret_cast<const uchar*>(resources::kIconPixels), resources::kIconSize,
                        resources::kIconSize, QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(pixels));
}

}  // namespace chronomap::platform
