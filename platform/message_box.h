// Message boxes with the desktop's style bits. Tests replace the presenter
// through message_box_testing.h.
#pragma once

#include <QString>

class QWidget;

namespace chronomap::platform {

// Style bits as the desktop spells them.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Shows a modal box owned by owner (nullptr: no owner) and returns IDOK or IDCANCEL.
int message_box(QWidget* owner, const QString& text, const QString& caption, unsigned style);

}  // namespace chronomap::platform
