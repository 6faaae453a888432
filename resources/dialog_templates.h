// Dialog templates 101, 104 and 108 as plain tables of controls.
#pragma once

namespace chronomap::resources {

enum class ControlKind {
    Static,       // text label; alignment from the style bits
    GroupBox,
    Edit,         // single-line edit
    Combo,        // drop-down list, or editable field with list (kEditable)
    PushButton,
    CheckBox,     // toggles itself
    RadioButton,  // automatic: checking one unchecks the others of the dialog
};

// Style bits of a control.
constexpr unsigned kTabStop = 1u << 0;
constexpr unsigned kDisabled = 1u << 1;
constexpr unsigned kDefault = 1u << 2;     // the default push button
constexpr unsigned kSorted = 1u << 3;      // combo lines kept in name order
constexpr unsigned kEditable = 1u << 4;    // combo with an editable field
constexpr unsigned kVScroll = 1u << 5;     // combo list with a vertical scroll bar
constexpr unsigned kBorder = 1u << 6;      // edit with a border
constexpr unsigned kAutoHScroll = 1u << 7; // edit scrolls horizontally
constexpr unsigned kLeft = 1u << 8;        // static alignment
constexpr unsigned kRight = 1u << 9;
constexpr unsigned kCenter = 1u << 10;

constexpr int kNoId = -1;  // statics and group boxes

struct DialogControl {
    int id;
    ControlKind kind;
    const char* text;  // 8-bit; "" when none
    int x, y, w, h;    // dialog units
    unsigned style;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int w, h;  // dialog units
    const char* font_face;
    int font_points;
    const DialogControl* controls;  // template order = tab order
    int count;
};

// Ids of dialog 101, Location Time Zone Setup.
constexpr int IDD_LOCATION = 101;
constexpr int IDC_LOCATION = 1000;
constexpr int IDC_HOURS = 1001;
constexpr int IDC_START_DATE = 1005;
constexpr int IDC_END_DATE = 1006;
constexpr int IDC_START_ORDINAL = 1011;
constexpr int IDC_START_WEEKDAY = 1012;
constexpr int IDC_START_MONTH = 1013;
constexpr int IDC_END_ORDINAL = 1014;
constexpr int IDC_END_WEEKDAY = 1015;
constexpr int IDC_END_MONTH = 1016;
constexpr int IDC_OBSERVE_DST = 1019;
constexpr int IDC_METHOD = 1020;
constexpr int IDC_HELP = 1026;

// Ids of dialog 104, About, and 108, Display Options.
constexpr int IDD_ABOUT = 104;
constexpr int IDD_DISPLAY_OPTIONS = 108;
constexpr int IDC_KEEP_ON_TOP = 1023;
constexpr int IDC_12_HOUR = 1024;
constexpr int IDC_24_HOUR = 1025;

// Buttons every dialog shares.
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;

extern const DialogTemplate kLocationDialog;        // 101
extern const DialogTemplate kAboutDialog;           // 104
extern const DialogTemplate kDisplayOptionsDialog;  // 108

// The control of a template with that id (the first, for kNoId), or nullptr.
const DialogControl* find_control(const DialogTemplate& t, int id);

}  // namespace chronomap::resources
