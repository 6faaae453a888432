// Modal dialogs built from the control tables of resources/dialog_templates.h.
#pragma once

#include <vector>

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
    [[nodiscard]] int x(int dlu) const;  // rounded to the nearest pixel
    [[nodiscard]] int y(int dlu) const;
    [[nodiscard]] QRect rect(int x, int y, int w, int h) const;
};
[[nodiscard]] DialogUnits dialog_units(const QFont& font);

// The template's face at its point size (pixels from the screen's LOGPIXELSY);
// "DejaVu Sans" when the face is not installed.
[[nodiscard]] QFont dialog_font(const char* face, int points);

// A window-modal dialog with the template's controls at their fixed
// rectangles: no layout manager, tab order = template order (tab stops only),
// the first tab stop focused, the 3-D look when dialogs_3d(). Each control with
// an id has that id as its objectName ("1000").
// Push buttons, Enter (the default button), Escape and the close box arrive at
// on_command. The arrow keys on a button move to the previous or next enabled
// control in template order, tab stop or not, and check a radio button they
// land on, as the desktop's dialog manager does; so controls without a tab
// stop, like a pair of radio buttons, remain reachable from the keyboard.
class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    TemplateDialog(const resources::DialogTemplate& t, QWidget* owner);

    // The control with that id, never null: a template without it, or with a
    // control of another kind there, is a programming error that stops the
    // program (in every build type) naming the id.
    template <class W = QWidget>
    [[nodiscard]] W* control(int id) const {
        auto* widget = qobject_cast<W*>(widget_with_id(id));
        if (widget == nullptr) wrong_control(id, W::staticMetaObject.className());
        return widget;
    }
    [[nodiscard]] const DialogUnits& units() const { return units_; }

    // Moves the outer frame's top-left corner to (x, y) from the screen's top-left.
    void place_at(int x, int y);
    // Centres the outer frame on the screen with the integer halving of the
    // desktop: W / 2 - w / 2, H / 2 - h / 2. Done again when a window manager
    // frames the dialog after it was centred, so the frame, not the client
    // area, ends up centred; a move by the user is kept.
    void centre_on_screen();

    // A command from a push button (its id), Enter (the default button's id),
    // Escape / the close box (IDC_CANCEL) or F1 (IDC_HELP, whether the dialog
    // has a Help button or not). Here: OK accepts, Cancel rejects, Help opens
    // the help window at its contents.
    virtual void on_command(int id);

    // Shown, the first control's text is selected, as the desktop selects it,
    // but from its start: a long name is not scrolled to its end.
    void setVisible(bool visible) override;

public slots:
    void reject() override;  // Escape and the close box: on_command(IDC_CANCEL)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void centre_again_if_framed();

    void build();
    // For each control, the index of the group box holding it, or -1.
    [[nodiscard]] std::vector<int> group_holders() const;
    bool move_by_arrow(QWidget* from, bool forward);
    [[nodiscard]] QWidget* widget_with_id(int id) const;  // nullptr when none
    [[noreturn]] void wrong_control(int id, const char* wanted) const;

    const resources::DialogTemplate& template_;
    DialogUnits units_{};
    bool centred_ = false;
    QSize centred_frame_;  // the outer size the dialog was last centred for
};

// The screen the dialog shows on (its owner's, else the primary one).
[[nodiscard]] QRect dialog_screen_geometry(const QWidget* dialog);

}  // namespace chronomap::platform
