// Message boxes with the desktop's style bits. Tests replace the presenter
// through message_box_testing.h.
#pragma once

#include <QString>

class QWidget;

namespace chronomap::platform {

// Style bits as the desktop spells them.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_YESNOCANCEL = 0x03;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
// Which button Return presses; the first unless told.
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal box owned by owner (nullptr: no owner) and returns the answer:
// IDOK or IDCANCEL, for MB_YESNOCANCEL IDYES, IDNO or IDCANCEL, for MB_YESNO
// IDYES or IDNO (Escape is No).
int message_box(QWidget* owner, const QString& text, const QString& caption, unsigned style);

}  // namespace chronomap::platform
