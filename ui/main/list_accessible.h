// What screen readers read of the location list. Qt's own interface for item
// views says the current row has the focus even while another widget has it;
// this one says so only while the list has the focus, and reads like Qt's
// otherwise: a list of rows, each read by its accessible text.
#pragma once

namespace chronomap {

// Makes every LocationListView read through this interface; once is enough.
void install_list_accessible();

}  // namespace chronomap
