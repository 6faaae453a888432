#include "platform/dialog_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "platform/ctl3d.h"
#include "platform/fonts.h"
#include "platform/help.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace chronomap::platform {

using resources::ControlKind;
using resources::DialogControl;
using resources::DialogTemplate;

void TemplateCombo::hidePopup() {
    if (hiding_) {
        QComboBox::hidePopup();
        return;
    }
    hiding_ = true;
    const bool was_open = view() != nullptr && view()->isVisible();
    QComboBox::hidePopup();
    hiding_ = false;
    if (!was_open) return;
    QMetaObject::invokeMethod(
        this, [this] { emit closed_up(currentIndex()); }, Qt::QueuedConnection);
}

int DialogUnits::x(int dlu) const {
    return static_cast<int>(std::lround(dlu * base_x / 4.0));
}
int DialogUnits::y(int dlu) const {
    return static_cast<int>(std::lround(dlu * base_y / 8.0));
}
QRect DialogUnits::rect(int left, int top, int w, int h) const {
    return QRect(x(left), y(top), x(w), y(h));
}

DialogUnits dialog_units(const QFont& font) {
    const QFontMetrics m(font);
    const int letters =
        m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, m.height()};
}

QFont dialog_font(const char* face, int points) {
    QFont font(family_for(face, false));
    // The desktop's point-to-pixel rule: points * LOGPIXELSY / 72, rounded.
    const int dpi = screen_resolution().y > 0 ? screen_resolution().y : 96;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * dpi / 72.0))));
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

QRect dialog_screen_geometry(const QWidget* dialog) {
    const QScreen* screen = dialog != nullptr ? dialog->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 640, 480);
}

TemplateDialog::TemplateDialog(const DialogTemplate& t, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      template_(t) {
    build();
}

namespace {

QString text_of(const DialogControl& c) {
    return from_8bit(c.text, std::strlen(c.text));
}

Qt::Alignment static_alignment(unsigned style) {
    Qt::Alignment a = Qt::AlignTop;
    if (style & resources::kCenter) return a | Qt::AlignHCenter;
    if (style & resources::kRight) return a | Qt::AlignRight;
    return a | Qt::AlignLeft;
}

QWidget* make_control(const DialogControl& c, QWidget* parent) {
    switch (c.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(text_of(c), parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(static_alignment(c.style));
            return label;
        }
        case ControlKind::GroupBox: {
            auto* group = new QGroupBox(text_of(c), parent);
            group->setFocusPolicy(Qt::NoFocus);
            // Its own title: a box inside another would otherwise be read by
            // the outer one's.
            group->setAccessibleName(text_of(c));
            return group;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame((c.style & resources::kBorder) != 0);
            return edit;
        }
        case ControlKind::Combo: {
            auto* combo = new TemplateCombo(parent);
            if (c.style & resources::kEditable) {
                combo->setEditable(true);
                // The field holds what the user typed: no completion, no new lines.
                combo->setInsertPolicy(QComboBox::NoInsert);
                combo->setCompleter(nullptr);
            }
            return combo;
        }
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text_of(c), parent);
            button->setAutoDefault(true);
            button->setDefault((c.style & resources::kDefault) != 0);
            return button;
        }
        case ControlKind::CheckBox:
            return new QCheckBox(text_of(c), parent);
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(text_of(c), parent);
            radio->setAutoExclusive(true);
            return radio;
        }
    }
    return new QWidget(parent);
}

bool takes_focus(ControlKind kind) {
    return kind != ControlKind::Static && kind != ControlKind::GroupBox;
}

}  // namespace

void TemplateDialog::build() {
    setWindowTitle(from_8bit(template_.caption, std::strlen(template_.caption)));
    setWindowModality(Qt::WindowModal);
    setFont(dialog_font(template_.font_face, template_.font_points));
    units_ = dialog_units(font());
    setSizeGripEnabled(false);
    setFixedSize(units_.x(template_.w), units_.y(template_.h));

    std::vector<QWidget*> widgets;
    widgets.reserve(static_cast<std::size_t>(template_.count));
    for (int i = 0; i < template_.count; ++i) {
        const DialogControl& c = template_.controls[i];
        QWidget* w = make_control(c, this);
        if (c.id != resources::kNoId) w->setObjectName(QString::number(c.id));
        if (takes_focus(c.kind))
            w->setFocusPolicy((c.style & resources::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
        if (c.style & resources::kDisabled) w->setEnabled(false);
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            const int id = c.id;
            connect(button, &QPushButton::clicked, this, [this, id] { on_command(id); });
        }
        if (qobject_cast<QAbstractButton*>(w) != nullptr) w->installEventFilter(this);
        widgets.push_back(w);
    }
    // A group box holds the controls whose top-left corner lies inside it (the
    // innermost such box), so that a screen reader reads them as its contents.
    const std::vector<int> holders = group_holders();
    for (int i = 0; i < template_.count; ++i)
        if (const int g = holders[static_cast<std::size_t>(i)]; g >= 0)
            widgets[static_cast<std::size_t>(i)]->setParent(widgets[static_cast<std::size_t>(g)]);

    // The look first: the field height of a combo depends on the style.
    if (dialogs_3d()) apply_3d_look(this);

    QWidget* previous_stop = nullptr;
    QWidget* first_stop = nullptr;
    for (int i = 0; i < template_.count; ++i) {
        const DialogControl& c = template_.controls[i];
        QWidget* w = widgets[static_cast<std::size_t>(i)];
        QRect r = units_.rect(c.x, c.y, c.w, c.h);
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The template's height is field plus dropped list; the list is
            // sized in lines instead.
            const int field = combo->sizeHint().height();
            const int line = std::max(1, QFontMetrics(combo->font()).height());
            combo->setMaxVisibleItems(std::max(1, (r.height() - field) / line));
            r.setHeight(field);
        }
        if (const int g = holders[static_cast<std::size_t>(i)]; g >= 0) {
            const DialogControl& group = template_.controls[g];
            r.translate(-units_.rect(group.x, group.y, group.w, group.h).topLeft());
        }
        w->setGeometry(r);
        if (takes_focus(c.kind) && (c.style & resources::kTabStop)) {
            if (previous_stop != nullptr) setTabOrder(previous_stop, w);
            previous_stop = w;
            if (first_stop == nullptr && w->isEnabled()) first_stop = w;
        }
    }
    if (first_stop != nullptr) first_stop->setFocus(Qt::OtherFocusReason);

    // A static text names the edit or combo that follows it in template order,
    // as screen readers on the desktop name it: "Location:" is the combo's
    // label. Buttons and boxes carry their own text.
    for (int i = 0; i + 1 < template_.count; ++i) {
        auto* label = qobject_cast<QLabel*>(widgets[static_cast<std::size_t>(i)]);
        const ControlKind next = template_.controls[i + 1].kind;
        if (label != nullptr && (next == ControlKind::Edit || next == ControlKind::Combo))
            label->setBuddy(widgets[static_cast<std::size_t>(i) + 1]);
    }
    // A control the template names is read by that name alone, not also by
    // a label it shares with others.
    for (int i = 0; i < template_.name_count; ++i) {
        const resources::AccessibleName& n = template_.names[i];
        QWidget* named = widget_with_id(n.id);
        if (named == nullptr) continue;
        named->setAccessibleName(QString::fromLatin1(n.name));
        for (QWidget* w : widgets)
            if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->buddy() == named)
                label->setBuddy(nullptr);
    }
}

std::vector<int> TemplateDialog::group_holders() const {
    std::vector<int> holders(static_cast<std::size_t>(template_.count), -1);
    for (int i = 0; i < template_.count; ++i) {
        const DialogControl& c = template_.controls[i];
        long smallest = 0;
        for (int g = 0; g < template_.count; ++g) {
            const DialogControl& group = template_.controls[g];
            if (g == i || group.kind != ControlKind::GroupBox) continue;
            if (!QRect(group.x, group.y, group.w, group.h).contains(c.x, c.y, true)) continue;
            const long area = static_cast<long>(group.w) * group.h;
            if (holders[static_cast<std::size_t>(i)] < 0 || area < smallest) {
                holders[static_cast<std::size_t>(i)] = g;
                smallest = area;
            }
        }
    }
    return holders;
}

QWidget* TemplateDialog::widget_with_id(int id) const {
    if (id == resources::kNoId) return nullptr;
    // Inside a group box a control is the box's child.
    return findChild<QWidget*>(QString::number(id));
}

void TemplateDialog::wrong_control(int id, const char* wanted) const {
    qFatal("Dialog \"%s\" has no %s with id %d", template_.caption, wanted, id);
}

bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right))
            return move_by_arrow(static_cast<QWidget*>(watched), true);
        if (plain && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left))
            return move_by_arrow(static_cast<QWidget*>(watched), false);
    }
    return QDialog::eventFilter(watched, event);
}

bool TemplateDialog::move_by_arrow(QWidget* from, bool forward) {
    std::vector<QWidget*> ring;
    int here = -1;
    for (int i = 0; i < template_.count; ++i) {
        const DialogControl& c = template_.controls[i];
        if (!takes_focus(c.kind) || c.id == resources::kNoId) continue;
        QWidget* w = widget_with_id(c.id);
        if (w == from) here = static_cast<int>(ring.size());
        if (w == from || (w != nullptr && w->isEnabled() && !w->isHidden())) ring.push_back(w);
    }
    if (here < 0 || ring.size() < 2) return false;
    const int n = static_cast<int>(ring.size());
    QWidget* to = ring[static_cast<std::size_t>((here + (forward ? 1 : n - 1)) % n)];
    to->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (auto* radio = qobject_cast<QRadioButton*>(to); radio != nullptr && !radio->isChecked())
        radio->click();
    return true;
}

void TemplateDialog::place_at(int x, int y) {
    const QRect screen = dialog_screen_geometry(this);
    move(screen.x() + x, screen.y() + y);
}

void TemplateDialog::centre_on_screen() {
    const QRect screen = dialog_screen_geometry(this);
    const QRect frame = frameGeometry();
    centred_ = true;
    centred_frame_ = frame.size();
    move(screen.x() + (screen.width() / 2 - frame.width() / 2),
         screen.y() + (screen.height() / 2 - frame.height() / 2));
}

void TemplateDialog::centre_again_if_framed() {
    // Before it is mapped the dialog has no frame: its outer size was the
    // client area's. The window manager's frame shows as a change of outer
    // size; a move alone is the user's.
    if (centred_ && isVisible() && frameGeometry().size() != centred_frame_) centre_on_screen();
}

void TemplateDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    centre_again_if_framed();
}

void TemplateDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    centre_again_if_framed();
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    // F1 is the Help button's command, also in a dialog without one; the
    // controls leave it unhandled, so it arrives here from any of them.
    if (event->key() == Qt::Key_F1 &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        on_command(resources::IDC_HELP);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TemplateDialog::on_command(int id) {
    if (id == resources::IDC_OK) accept();
    // Not reject(): that is how Escape and the close box arrive here.
    if (id == resources::IDC_CANCEL) QDialog::reject();
    if (id == resources::IDC_HELP) open_help(this);
}

void TemplateDialog::setVisible(bool visible) {
    // QDialog gives the focus widget a Tab focus-in here, which selects a
    // line edit's text with the cursor at its end.
    QDialog::setVisible(visible);
    if (!visible) return;
    QWidget* focused = focusWidget();
    auto* combo = qobject_cast<QComboBox*>(focused);
    QLineEdit* edit = combo != nullptr ? combo->lineEdit() : qobject_cast<QLineEdit*>(focused);
    if (edit == nullptr) return;
    const auto length = static_cast<int>(edit->text().size());
    if (edit->selectedText().size() == length) edit->setSelection(length, -length);
}

void TemplateDialog::reject() { on_command(resources::IDC_CANCEL); }

}  // namespace chronomap::platform
