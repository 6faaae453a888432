#include "ui/dialogs/place_popup.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>

#include "places/zone_fit.h"
#include "platform/text.h"
#include "zone/clock.h"

namespace chronomap {

PlacePopup::PlacePopup(QLineEdit* field)
    : QListWidget(field->window()), field_(field) {
    // A window of its own, so the list may reach past the dialog's edge, that
    // never takes the focus from the field.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("places"));
    setAccessibleName(QStringLiteral("Places found"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An editable combo takes the keys before its line edit does.
    field_->installEventFilter(this);
    connect(field_, &QObject::destroyed, this, [this] { field_ = nullptr; });
    if (field_->parentWidget()) field_->parentWidget()->installEventFilter(this);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { take(row(item)); });
    // The focus stays in the field, so a screen reader hears the line there.
    connect(this, &QListWidget::currentRowChanged, this, [this](int r) {
        field_->setAccessibleDescription(r >= 0 ? item(r)->text() : QString());
    });
}

void PlacePopup::show_for(const QString& typed) {
    const places::Gazetteer* g = places::installed_gazetteer();
    matches_ = g ? g->find(platform::to_8bit(typed), kLines) : std::vector<places::Match>{};
    clear();
    if (matches_.empty()) {
        hide();
        return;
    }
    const ClockReading now = read_clock();
    for (const places::Match& m : matches_) {
        QString line = platform::from_8bit(m.shown.data(), m.shown.size()) + QStringLiteral(", ") +
                       platform::from_8bit(m.place->region.data(), m.place->region.size());
        if (const auto fit = places::fit_zone(m.place->zone, now))
            line += QStringLiteral("  ") + QString::fromStdString(places::gmt_text(fit->hours_now));
        addItem(line);
    }
    setCurrentRow(-1);
    QWidget* anchor = field_->parentWidget() ? field_->parentWidget() : field_;
    const int rows = static_cast<int>(std::min<std::size_t>(matches_.size(), 8));
    const int height = rows * sizeHintForRow(0) + 2 * frameWidth();
    const int width = std::max(anchor->width(), sizeHintForColumn(0) + 2 * frameWidth() + 24);
    setGeometry(QRect(anchor->mapToGlobal(QPoint(0, anchor->height())), QSize(width, height)));
    show();
}

void PlacePopup::take(int i) {
    if (i < 0 || i >= static_cast<int>(matches_.size())) return;
    const places::Match m = matches_[static_cast<std::size_t>(i)];
    setCurrentRow(-1);
    hide();
    emit chosen(m);
}

bool PlacePopup::eventFilter(QObject* watched, QEvent* event) {
    if (field_ == nullptr) return QListWidget::eventFilter(watched, event);
    if ((watched == field_ || watched == field_->parentWidget()) && isVisible()) {
        if (event->type() == QEvent::FocusOut) {
            hide();
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool press = event->type() == QEvent::KeyPress;
            switch (key->key()) {
                case Qt::Key_Escape:
                    // Claimed before the dialog sees it as its own Escape.
                    if (press) hide();
                    event->accept();
                    return true;
                case Qt::Key_Down:
                case Qt::Key_Up:
                    if (press) {
                        const int step = key->key() == Qt::Key_Down ? 1 : -1;
                        setCurrentRow(std::clamp(currentRow() + step, 0, count() - 1));
                    }
                    return true;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    if (currentRow() < 0) break;  // nothing picked: the dialog's OK
                    if (press) take(currentRow());
                    event->accept();
                    return true;
                default: break;
            }
        }
    }
    return QListWidget::eventFilter(watched, event);
}

}  // namespace chronomap
