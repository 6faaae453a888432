#include "ui/main/type_ahead_box.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <QEvent>
#include <QGuiApplication>
#include <QStyle>
#include <QStyleHints>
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

bool FitWidthValidator::fits(const QString& text) const {
    return edit_->fontMetrics().horizontalAdvance(text) <= text_room(*edit_);
}

QValidator::State FitWidthValidator::validate(QString& input, int& pos) const {
    if (fits(input)) {
        last_ = input;
        return Acceptable;
    }
    // What the edit put in: input less the common start and end it shares
    // with the text last accepted.
    qsizetype head = 0;
    const qsizetype shorter = std::min(input.size(), last_.size());
    while (head < shorter && input[head] == last_[head]) ++head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           input[input.size() - 1 - tail] == last_[last_.size() - 1 - tail])
        ++tail;
    const qsizetype added = input.size() - head - tail;
    if (added <= 0) return Invalid;

    // The longest start of the added run that fits, found by halving: a paste
    // may be thousands of characters long.
    const auto with = [&](qsizetype keep) {
        return input.left(head + keep) + input.right(tail);
    };
    qsizetype low = 0;
    qsizetype high = added;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(with(mid))) low = mid;
        else high = mid - 1;
    }
    // Never keep half of a surrogate pair.
    if (low > 0 && input[head + low - 1].isHighSurrogate()) --low;
    const QString kept = with(low);
    if (!fits(kept)) return Invalid;
    input = kept;
    pos = static_cast<int>(head + low);
    last_ = input;
    return Acceptable;
}

CaretRest::CaretRest(QLineEdit* edit, std::chrono::milliseconds idle)
    : QObject(edit), edit_(edit), idle_(this) {
    idle_.setSingleShot(true);
    idle_.setInterval(idle);
    connect(&idle_, &QTimer::timeout, this, [this] { rest(); });
    edit->installEventFilter(this);
    if (edit->hasFocus()) idle_.start();
}

CaretRest::~CaretRest() { wake(); }

bool CaretRest::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_) return false;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Given back before the edit handles the event, so that it starts
        // blinking from the restored time.
        wake();
        idle_.start();
        break;
    case QEvent::FocusOut:
        wake();
        idle_.stop();
        break;
    default:
        break;
    }
    return false;
}

void CaretRest::rest() {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash_time = hints->cursorFlashTime();
    // A flash time below 2 ms already means a caret that does not blink.
    if (!edit_->hasFocus() || resting() || flash_time < 2) return;
    resting_flash_time_ = flash_time;
    // The edit stops its blink timer and shows the caret.
    hints->setCursorFlashTime(0);
}

void CaretRest::wake() {
    if (!resting()) return;
    QGuiApplication::styleHints()->setCursorFlashTime(resting_flash_time_);
    resting_flash_time_ = 0;
}

QLineEdit* make_type_ahead_box(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("edit"));
    box->setFrame(true);
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box->setValidator(new FitWidthValidator(box));
    new CaretRest(box, CaretRest::kDefaultIdle);  // owned by the box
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
