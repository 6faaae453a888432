// Menu 102 and accelerator table 103.
#pragma once

namespace chronomap::resources {

// Command ids.
constexpr int IDM_ABOUT = 40004;
constexpr int IDM_EXIT = 40006;
constexpr int IDM_ADD = 40009;
constexpr int IDM_CHANGE = 40012;
constexpr int IDM_DELETE = 40013;
constexpr int IDM_LOCAL_ZONE = 40015;
constexpr int IDM_DISPLAY_OPTIONS = 40017;
constexpr int IDM_PLAN = 40030;
constexpr int IDM_COPY_PLAN = 40031;
constexpr int IDM_SAVE = 57603;
constexpr int IDM_HELP = 57669;

struct MenuItem {
    const char* text;  // nullptr: separator
    int id;
};
struct Menu {
    const char* title;
    const MenuItem* items;
    int count;
};
// The three pop-ups of menu 102, texts exactly as the menu shows them.
extern const Menu kMainMenu[3];

enum class AccelKey { CtrlA, CtrlS, Enter, F1, CtrlP };
struct Accelerator {
    AccelKey key;
    int id;
};
extern const Accelerator kAccelerators[5];

}  // namespace chronomap::resources
