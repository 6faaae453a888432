// The one-line box above the list: left-aligned, no scrolling, so it takes no
// more text than fits its width.
#pragma once

#include <chrono>

#include <QLineEdit>
#include <QTimer>
#include <QValidator>

namespace chronomap {

// Text that would not fit is cut: of what an edit typed or pasted, the box
// keeps as much as fits, and the text already there stays.
class FitWidthValidator : public QValidator {
    Q_OBJECT
public:
    explicit FitWidthValidator(QLineEdit* edit);
    State validate(QString& input, int& pos) const override;

private:
    bool fits(const QString& text) const;

    QLineEdit* edit_;
    mutable QString last_;  // the text last accepted, to tell what an edit added
};

// Pixels of text the box can show without scrolling.
int text_room(const QLineEdit& edit);

// The caret of an edit stops blinking after a while without input, as GTK's
// does, and blinks again at the next key, click or change of focus; it stays
// shown meanwhile. An idle window then wakes for nothing but its clocks.
// While resting it holds the application's cursor flash time at 0, which only
// the focused edit uses, and gives the old time back whenever it wakes or the
// edit loses the focus. QLineEdit has no blink switch of its own: its caret
// timer reads only this hint, and read-only would hide the caret.
class CaretRest : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultIdle{10'000};

    CaretRest(QLineEdit* edit, std::chrono::milliseconds idle);
    ~CaretRest() override;

    [[nodiscard]] bool resting() const { return resting_flash_time_ > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest();
    void wake();

    QLineEdit* edit_;
    QTimer idle_;  // a child, for tests to find
    int resting_flash_time_ = 0;  // the flash time to give back; 0 while blinking
};

// The box, its caret resting after CaretRest::kDefaultIdle.
QLineEdit* make_type_ahead_box(QWidget* parent);

// At most the first 39 bytes of the box's text as 8-bit text, NUL-terminated.
struct TypeAheadText {
    char bytes[40];
};
TypeAheadText read_type_ahead(const QLineEdit& box);

}  // namespace chronomap
