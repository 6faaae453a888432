// What a screen reader hears of a pop-up menu's items. The menu shows each
// shortcut behind a tab and a run of blanks that line it up; a reader gets the
// item's name and its shortcut apart ("Save", "Ctrl+S"), without the blanks.
#pragma once

#include <QString>

namespace chronomap::platform {

struct MenuItemSpeech {
    QString name;      // the text before the tab, mnemonic marks removed
    QString shortcut;  // the text after the tab, blanks around it removed; may be empty
};
[[nodiscard]] MenuItemSpeech menu_item_speech(const QString& text);

// Gives every item of a pop-up menu (QMenu) an accessible interface of ours
// that reads menu_item_speech(). Once per program, before the menus are first
// read; calling it again does nothing.
void install_accessible_menus();

}  // namespace chronomap::platform
