// The one place where a dialog's Accepted / Rejected becomes the commands' 0 / 1.
#pragma once

class QDialog;

namespace chronomap {

// Runs the dialog modally: 0 when it was accepted, 1 otherwise.
[[nodiscard]] int run_modal(QDialog& dialog);

}  // namespace chronomap
