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
constexpr unsigned kDefault = 1u << 2;   // the default push button
constexpr unsigned kEditable = 1u << 3;  // combo with an editable field
constexpr unsigned kBorder = 1u << 4;    // edit with a border
constexpr unsigned kRight = 1u << 5;     // static alignment; left without either
constexpr unsigned kCenter = 1u << 6;

constexpr int kNoId = -1;  // statics and group boxes

struct DialogControl {
    int id;
    ControlKind kind;
    const char* text;  // 8-bit; "" when none
    int x, y, w, h;    // dialog units
    unsigned style;
};

// What a screen reader calls a control whose label is shared or missing
// (the rule combos and date edits sit behind "Start:", "End:" and "In").
struct AccessibleName {
    int id;
    const char* name;
};

struct DialogTemplate {
    const char* caption;
    int w, h;  // dialog units
    const char* font_face;
    int font_points;
    const DialogControl* controls;  // template order = tab order
    int count;
    const AccessibleName* names;  // null when the labels say it all
    int name_count;
};

// Control ids of dialog 101, Location Time Zone Setup.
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

// Control ids of dialog 108, Display Options (104, About, has only OK).
constexpr int IDC_KEEP_ON_TOP = 1023;
constexpr int IDC_12_HOUR = 1024;
constexpr int IDC_24_HOUR = 1025;

// Buttons every dialog shares.
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;

extern const DialogTemplate kLocationDialog;        // 101
extern const DialogTemplate kAboutDialog;           // 104
extern const DialogTemplate kDisplayOptionsDialog;  // 108

}  // namespace chronomap::resources
