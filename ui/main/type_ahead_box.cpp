#include "ui/main/type_ahead_box.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/text.h"

namespace chronomap {

namespace {
// QLineEdit keeps this much room left and right of its text, and one pixel
// for the cursor; wider text would scroll.
constexpr int kLineEditSideRoom = 2;
constexpr int kCursorWidth = 1;
}  // namespace

int text_room(const QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                        : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    contents = contents.marginsRemoved(edit.textMargins());
    return contents.width() - 2 * kLineEditSideRoom - kCursorWidth;
}

FitWidthValidator::FitWidthValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}

QValidator::State FitWidthValidator::validate(QString& input, int&) const {
    return edit_->fontMetrics().horizontalAdvance(input) <= text_room(*edit_) ? Acceptable
                                                                              : Invalid;
}

QLineEdit* make_type_ahead_box(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("edit"));
    box->setFrame(true);
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box->setValidator(new FitWidthValidator(box));
    return box;
}

TypeAheadText read_type_ahead(const QLineEdit& box) {
    TypeAheadText text{};
    const std::string bytes = platform::to_8bit(box.text());
    const std::size_t n = std::min(bytes.size(), sizeof text.bytes - 1);
    std::memcpy(text.bytes, bytes.data(), n);
    text.bytes[n] = 0;
    return text;
}

}  // namespace chronomap
