#include "ui/dialogs/display_options.h"

#include <QCheckBox>
#include <QRadioButton>

#include "platform/screen.h"
#include "ui/dialogs/dialogs.h"

namespace chronomap {

namespace r = resources;

DisplayOptionsDialog::DisplayOptionsDialog(QWidget* owner, Settings& settings)
    : platform::TemplateDialog(r::kDisplayOptionsDialog, owner), settings_(settings) {
    if (settings_.keep_on_top != 0) control_as<QCheckBox>(r::IDC_KEEP_ON_TOP)->setChecked(true);
    // The pair is exclusive: checking one unchecks the other.
    control_as<QRadioButton>(settings_.use_24_hour != 0 ? r::IDC_24_HOUR : r::IDC_12_HOUR)
        ->setChecked(true);
    const platform::ScreenResolution res = platform::screen_resolution();
    place_at(platform::inches(0.53, res.x), platform::inches(0.53, res.y));
}

void DisplayOptionsDialog::on_command(int id) {
    if (id == r::IDC_OK) {
        settings_.keep_on_top = control_as<QCheckBox>(r::IDC_KEEP_ON_TOP)->isChecked() ? 1 : 0;
        settings_.use_24_hour = control_as<QRadioButton>(r::IDC_12_HOUR)->isChecked() ? 0 : 1;
        done(0);
    } else if (id == r::IDC_CANCEL) {
        done(1);
    }
}

int DisplayOptionsDialog::run() { return exec(); }

int run_display_options_dialog(QWidget* owner, Settings& settings) {
    DisplayOptionsDialog dialog(owner, settings);
    return dialog.run() == 0 ? 0 : 1;
}

}  // namespace chronomap
