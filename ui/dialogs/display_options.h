// Display Options: the on-top and 12/24-hour flags of the settings block.
#pragma once

#include "platform/dialog_builder.h"
#include "ui/dialogs/dialogs.h"
#include "store/files.h"

namespace chronomap {

// Opened and placed but not yet running, so tests can drive it directly.
// Writes the settings only when accepted.
class DisplayOptionsDialog : public platform::TemplateDialog {
    Q_OBJECT
public:
    DisplayOptionsDialog(QWidget* owner, Settings& settings);

public slots:
    void accept() override;

private:
    Settings& settings_;
};

}  // namespace chronomap
