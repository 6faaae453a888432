#include "ui/dialogs/modal.h"

#include <QDialog>

namespace chronomap {

bool run_modal(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

}  // namespace chronomap
