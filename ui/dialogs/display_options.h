// Display Options: the on-top and 12/24-hour flags of the settings block.
#pragma once

#include "platform/dialog_builder.h"
#include "ui/dialogs/dialogs.h"
#include "store/files.h"

namespace chronomap {

// Opened and placed but not yet running, so tests can drive it directly.
// Writes the settings only on OK.
class DisplayOptionsDialog : public platform::TemplateDialog {
    Q_OBJECT
public:
    DisplayOptionsDialog(QWidget* owner, Settings& settings);
    int run();  // 0 on OK, 1 on Cancel
    void on_command(int id) override;

private:
    Settings& settings_;
};

}  // namespace chronomap
