// The one place where a dialog's Accepted / Rejected becomes a plain yes or no.
#pragma once

class QDialog;

namespace chronomap {

// Runs the dialog modally: true when it was accepted.
[[nodiscard]] bool run_modal(QDialog& dialog);

}  // namespace chronomap
