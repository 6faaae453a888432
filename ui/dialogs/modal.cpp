#include "ui/dialogs/modal.h"

#include <QDialog>

namespace chronomap {

int run_modal(QDialog& dialog) { return dialog.exec() == QDialog::Accepted ? 0 : 1; }

}  // namespace chronomap
