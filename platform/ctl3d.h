// The grey, classic 3-D look for dialogs and two controls. Results are ignored.
#pragma once

class QWidget;

namespace chronomap::platform {

int register_3d_controls();
int auto_subclass_3d_dialogs();  // every dialog built afterwards gets the look
int subclass_3d_control(QWidget* control);
int unregister_3d_controls();
bool dialogs_3d();  // whether auto_subclass_3d_dialogs is in force
void apply_3d_look(QWidget* dialog);  // used by the dialog builder

}  // namespace chronomap::platform
