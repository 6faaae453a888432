// Display Options: the on-top and 12/24-hour flags of the settings block.
#pragma once

#include "platform/dialog_builder.h"
#include "store/files.h"
#include "ui/dialogs/dialogs.h"

namespace chronomap {

// Opened and placed but not yet running, so tests can drive it directly.
class DisplayOptionsDialog : public platform::TemplateDialog {
    Q_OBJECT
public:
    DisplayOptionsDialog(QWidget* owner, const Settings& settings);

    // The flags as OK last read them (0 or 1 each); as opened until then.
    [[nodiscard]] const Settings& settings() const { return settings_; }

public slots:
    void accept() override;

private:
    Settings settings_;
};

}  // namespace chronomap
