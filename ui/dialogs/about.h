// About Chronomap: one line that names the program.
#pragma once

#include "platform/dialog_builder.h"
#include "ui/dialogs/dialogs.h"

namespace chronomap {

// Centred on the screen; OK, Enter, Escape and the close box all accept it.
class AboutDialog : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* owner);
    void on_command(int id) override;
};

}  // namespace chronomap
