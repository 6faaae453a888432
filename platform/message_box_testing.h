// The message boxes' test seam: a presenter that records boxes and chooses
// the answers without blocking, and the real box built but not shown.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "platform/message_box.h"

class QMessageBox;
class QWidget;

namespace chronomap::platform {

using MessageBoxPresenter =
    std::function<int(QWidget* owner, const QString& text, const QString& caption, unsigned style)>;
void set_message_box_presenter(MessageBoxPresenter presenter);  // empty: the real box
[[nodiscard]] MessageBoxPresenter message_box_presenter();

// The box the real presenter shows, built but not yet shown.
[[nodiscard]] std::unique_ptr<QMessageBox> make_message_box(QWidget* owner, const QString& text,
                                                            const QString& caption,
                                                            unsigned style);

}  // namespace chronomap::platform
