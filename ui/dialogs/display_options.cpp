#include "ui/dialogs/display_options.h"

#include <QCheckBox>
#include <QRadioButton>

#include "platform/screen.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/modal.h"

namespace chronomap {

namespace r = resources;

DisplayOptionsDialog::DisplayOptionsDialog(QWidget* owner, const Settings& settings)
    : platform::TemplateDialog(r::kDisplayOptionsDialog, owner), settings_(settings) {
    if (settings_.keep_on_top != 0) control<QCheckBox>(r::IDC_KEEP_ON_TOP)->setChecked(true);
    // The pair is exclusive: checking one unchecks the other.
    control<QRadioButton>(settings_.use_24_hour != 0 ? r::IDC_24_HOUR : r::IDC_12_HOUR)
        ->setChecked(true);
    const platform::ScreenResolution res = platform::screen_resolution();
    place_at(platform::inches(0.53, res.x), platform::inches(0.53, res.y));
}

void DisplayOptionsDialog::accept() {
    settings_.keep_on_top = control<QCheckBox>(r::IDC_KEEP_ON_TOP)->isChecked() ? 1 : 0;
    settings_.use_24_hour = control<QRadioButton>(r::IDC_12_HOUR)->isChecked() ? 0 : 1;
    TemplateDialog::accept();
}

std::optional<Settings> run_display_options_dialog(QWidget* owner, const Settings& settings) {
    DisplayOptionsDialog dialog(owner, settings);
    if (!run_modal(dialog)) return std::nullopt;
    return dialog.settings();
}

}  // namespace chronomap
