#include "ui/dialogs/about.h"

#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/modal.h"

namespace chronomap {

namespace r = resources;

AboutDialog::AboutDialog(QWidget* owner) : platform::TemplateDialog(r::kAboutDialog, owner) {
    centre_on_screen();
}

void AboutDialog::on_command(int id) {
    if (id == r::IDC_OK || id == r::IDC_CANCEL) {
        accept();
        return;
    }
    TemplateDialog::on_command(id);
}

int run_about_dialog(QWidget* owner) {
    AboutDialog dialog(owner);
    return run_modal(dialog) ? 0 : 1;
}

}  // namespace chronomap
