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
// every desktop.
const Accelerator kAccelerators[4] = {
    {AccelKey::CtrlA, IDM_ADD},
    {AccelKey::CtrlS, IDM_SAVE},
    {AccelKey::Enter, IDM_CHANGE},
    {AccelKey::F1, IDM_HELP},
};

}  // namespace chronomap::resources
