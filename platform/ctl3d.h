// The grey, classic 3-D look for dialogs and two controls.
#pragma once

class QWidget;

namespace chronomap::platform {

void register_3d_controls();
void auto_subclass_3d_dialogs();  // once registered: every dialog built afterwards gets the look
void subclass_3d_control(QWidget* control);  // nullptr: nothing
void unregister_3d_controls();               // the last one ends the dialogs' look
[[nodiscard]] bool dialogs_3d();             // whether auto_subclass_3d_dialogs is in force
void apply_3d_look(QWidget* dialog);         // used by the dialog builder

}  // namespace chronomap::platform
