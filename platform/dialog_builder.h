// Modal dialogs built from the control tables of resources/dialog_templates.h.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QRect>

#include "resources/dialog_templates.h"

namespace chronomap::platform {

// A combo that tells when its list closes, and nothing more: activated and
// currentIndexChanged also fire on arrow keys while the list is closed.
class TemplateCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override;

signals:
    // The list closed. Qt stores the chosen line only after hidePopup(), so this
    // comes through a queued call and carries the current index then (-1: none).
    void closed_up(int index);

private:
    bool hiding_ = false;
};

// Dialog units of a font: the average width of its 52 letters and its height,
// as the dialog manager measures them (x: width / 4, y: height / 8).
struct DialogUnits {
    int base_x;
    int base_y;
    int x(int dlu) const;  // rounded to the nearest pixel
    int y(int dlu) const;
    QRect rect(int x, int y, int w, int h) const;
};
DialogUnits dialog_units(const QFont& font);

// The template's face at its point size (pixels from the screen's LOGPIXELSY);
// "DejaVu Sans" when the face is not installed.
QFont dialog_font(const char* face, int points);

struct DialogOptions {
    bool escape_cancels = true;  // Escape and the close box send IDC_CANCEL
};

// A window-modal dialog with the template's controls at their fixed
// rectangles: no layout manager, tab order = template order (tab stops only),
// the first tab stop focused, the 3-D look when dialogs_3d(). Each control with
// an id has that id as its objectName ("1000") and in the property "control_id".
// Push buttons, Enter (the default button) and Escape arrive at on_command.
// The arrow keys on a button move to the previous or next enabled control in
// template order, tab stop or not, and check a radio button they land on, as
// the desktop's dialog manager does; so controls without a tab stop, like a
// pair of radio buttons, remain reachable from the keyboard.
class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    TemplateDialog(const resources::DialogTemplate& t, QWidget* owner,
                   DialogOptions options = {});

    QWidget* control(int id) const;  // nullptr when the template has none
    template <class W>
    W* control_as(int id) const {
        return qobject_cast<W*>(control(id));
    }
    const resources::DialogTemplate& dialog_template() const { return template_; }
    const DialogUnits& units() const { return units_; }

    // Moves the outer frame's top-left corner to (x, y) from the screen's top-left.
    void place_at(int x, int y);
    // Centres the outer frame on the screen with the integer halving of the
    // desktop: W / 2 - w / 2, H / 2 - h / 2.
    void centre_on_screen();

    // A command from a push button (its id), Enter (the default button's id) or
    // Escape / the close box (IDC_CANCEL). Here: OK ends with 0, Cancel with 1.
    virtual void on_command(int id);

public slots:
    void reject() override;  // Escape and the close box

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    bool move_by_arrow(QWidget* from, bool forward);

    const resources::DialogTemplate& template_;
    DialogOptions options_;
    DialogUnits units_{};
};

// The screen the dialog shows on (its owner's, else the primary one).
QRect dialog_screen_geometry(const QWidget* dialog);

}  // namespace chronomap::platform
