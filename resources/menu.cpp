#include "resources/menu.h"

namespace chronomap::resources {

namespace {

// The blanks after each tab line the shortcut texts up as the menu has always shown them.
constexpr MenuItem kFileItems[] = {
    {"&Save\t          Ctrl+S ", IDM_SAVE},
    {nullptr, 0},
    {"E&xit", IDM_EXIT},
};

constexpr MenuItem kEditItems[] = {
    {"&Add\t           Ctrl+A", IDM_ADD},
    {"&Change\t           Enter", IDM_CHANGE},
    {"&Delete", IDM_DELETE},
    {nullptr, 0},
    {"&Local Time Zone", IDM_LOCAL_ZONE},
    {"Display &Options", IDM_DISPLAY_OPTIONS},
    {nullptr, 0},
    {"&Plan a Call...\t         Ctrl+P", IDM_PLAN},
    {"Cop&y Plan\t         Ctrl+C", IDM_COPY_PLAN},
};

constexpr MenuItem kHelpItems[] = {
    {"Help...", IDM_HELP},
    {"&About", IDM_ABOUT},
};

template <typename T, int N>
constexpr int count_of(const T (&)[N]) {
    return N;
}

}  // namespace

const Menu kMainMenu[3] = {
    {"&File", kFileItems, count_of(kFileItems)},
    {"&Edit", kEditItems, count_of(kEditItems)},
    {"&Help", kHelpItems, count_of(kHelpItems)},
};

// Ctrl+S saves, as the File menu shows beside Save; F1 opens the help, as on
// every desktop; Ctrl+P plans a call (nothing here prints). Ctrl+C is the
// window's own while a plan is shown, so the type-ahead box keeps it otherwise.
const Accelerator kAccelerators[5] = {
    {AccelKey::CtrlA, IDM_ADD},
    {AccelKey::CtrlS, IDM_SAVE},
    {AccelKey::Enter, IDM_CHANGE},
    {AccelKey::F1, IDM_HELP},
    {AccelKey::CtrlP, IDM_PLAN},
};

}  // namespace chronomap::resources
