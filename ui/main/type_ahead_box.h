// The one-line box above the list: left-aligned, no scrolling, so it takes no
// more text than fits its width.
#pragma once

#include <QLineEdit>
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

QLineEdit* make_type_ahead_box(QWidget* parent);

// At most the first 39 bytes of the box's text as 8-bit text, NUL-terminated.
struct TypeAheadText {
    char bytes[40];
};
TypeAheadText read_type_ahead(const QLineEdit& box);

}  // namespace chronomap
