#include "platform/style.h"

#include <functional>
#include <utility>

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace chronomap::platform {

namespace {

// An icon made the first time it is drawn or measured.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    [[nodiscard]] QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    [[nodiscard]] QString key() const override { return QStringLiteral("chronomap.deferred"); }

private:
    const QIcon& icon() {
        if (make_) icon_ = std::exchange(make_, nullptr)();
        return icon_;
    }

    std::function<QIcon()> make_;
    QIcon icon_;
};

class DesktopStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        // Every menu bar makes an overflow button at once, and its icon is read
        // from image files, which loads every image format plugin; the button
        // shows only when the menus do not fit.
        if (which == SP_ToolBarHorizontalExtensionButton && option == nullptr) {
            QStyleOption direction;
            direction.direction =
                widget != nullptr ? widget->layoutDirection() : QGuiApplication::layoutDirection();
            return QIcon(new DeferredIconEngine([base = QPointer<QStyle>(baseStyle()), which, direction] {
                return base.isNull() ? QIcon() : base->standardIcon(which, &direction, nullptr);
            }));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

void use_desktop_style() {
    // The proxy's base is the style the desktop (or -style) asks for.
    QApplication::setStyle(new DesktopStyle);
}

}  // namespace chronomap::platform
