#include "resources/dialog_templates.h"

namespace chronomap::resources {

namespace {

using K = ControlKind;

const DialogControl kLocationControls[] = {
    {kNoId, K::Static, "Location:", 47, 10, 31, 10, kRight},
    {IDC_LOCATION, K::Combo, "", 83, 10, 103, 12, kEditable | kTabStop},
    {kNoId, K::Static, "Hours from GMT:", 16, 32, 63, 10, kRight},
    {IDC_HOURS, K::Edit, "", 82, 30, 22, 12, kBorder | kTabStop},
    {kNoId, K::Static, "(enter half hours as .5)", 108, 32, 112, 10, 0},
    {kNoId, K::GroupBox, "Daylight Savings", 5, 50, 297, 136, 0},
    {IDC_OBSERVE_DST, K::CheckBox, "Observe Daylight Savings", 82, 63, 103, 11, kTabStop},
    {kNoId, K::Static, "According to:", 10, 83, 69, 10, kRight},
    {IDC_METHOD, K::Combo, "", 82, 82, 125, 70, kTabStop},
    {kNoId, K::GroupBox, "Rule", 13, 115, 169, 61, 0},
    {kNoId, K::GroupBox, "Fixed Dates", 192, 115, 102, 61, 0},
    {kNoId, K::Static, "Start:", 18, 134, 20, 12, kRight},
    {IDC_START_ORDINAL, K::Combo, "", 41, 133, 39, 70, kDisabled | kTabStop},
    {IDC_START_WEEKDAY, K::Combo, "", 85, 133, 31, 70, kDisabled | kTabStop},
    {kNoId, K::Static, "In", 120, 137, 8, 10, 0},
    {IDC_START_MONTH, K::Combo, "", 132, 133, 33, 70, kDisabled | kTabStop},
    {kNoId, K::Static, "Start:", 197, 136, 19, 10, kRight},
    {IDC_START_DATE, K::Edit, "", 220, 134, 32, 13, kBorder | kDisabled | kTabStop},
    {kNoId, K::Static, "(mmm dd)", 256, 135, 33, 11, 0},
    {kNoId, K::Static, "End:", 19, 154, 19, 11, kRight},
    {IDC_END_ORDINAL, K::Combo, "", 41, 153, 39, 70, kDisabled | kTabStop},
    {IDC_END_WEEKDAY, K::Combo, "", 85, 153, 31, 70, kDisabled | kTabStop},
    {kNoId, K::Static, "In", 120, 156, 6, 11, 0},
    {IDC_END_MONTH, K::Combo, "", 132, 153, 33, 70, kDisabled | kTabStop},
    {kNoId, K::Static, "End:", 197, 154, 19, 8, kRight},
    {IDC_END_DATE, K::Edit, "", 220, 151, 32, 14, kBorder | kDisabled | kTabStop},
    {kNoId, K::Static, "(mmm dd)", 256, 154, 34, 11, 0},
    {IDC_OK, K::PushButton, "OK", 60, 190, 50, 15, kDefault},
    {IDC_CANCEL, K::PushButton, "Cancel", 125, 190, 50, 15, 0},
    {IDC_HELP, K::PushButton, "Help", 190, 190, 50, 15, kTabStop},
};

const AccessibleName kLocationNames[] = {
    {IDC_START_ORDINAL, "Start week"}, {IDC_START_WEEKDAY, "Start weekday"},
    {IDC_START_MONTH, "Start month"},  {IDC_START_DATE, "Start date"},
    {IDC_END_ORDINAL, "End week"},     {IDC_END_WEEKDAY, "End weekday"},
    {IDC_END_MONTH, "End month"},      {IDC_END_DATE, "End date"},
};

const DialogControl kAboutControls[] = {
    {IDC_OK, K::PushButton, "OK", 71, 39, 50, 14, kDefault | kTabStop},
    {kNoId, K::Static, "Chronomap World Clock, version 1.0", 10, 15, 165, 15, kCenter},
};

const DialogControl kDisplayOptionsControls[] = {
    {IDC_OK, K::PushButton, "OK", 45, 105, 50, 14, kDefault | kTabStop},
    {IDC_CANCEL, K::PushButton, "Cancel", 110, 105, 50, 14, kTabStop},
    {kNoId, K::GroupBox, "Display time using", 45, 30, 126, 53, 0},
    {IDC_KEEP_ON_TOP, K::CheckBox, "Keep Chronomap on top", 60, 10, 115, 11, kTabStop},
    {IDC_12_HOUR, K::RadioButton, "12 hour clock", 60, 46, 76, 14, 0},
    {IDC_24_HOUR, K::RadioButton, "24 hour clock ", 61, 65, 75, 14, 0},
};

template <class T, int N>
constexpr int count_of(const T (&)[N]) {
    return N;
}

}  // namespace

const DialogTemplate kLocationDialog = {"Location Time Zone Setup", 308, 213, "MS Sans Serif", 8,
                                        kLocationControls, count_of(kLocationControls),
                                        kLocationNames, count_of(kLocationNames)};

const DialogTemplate kAboutDialog = {"About Chronomap", 186, 64, "MS Sans Serif", 8,
                                     kAboutControls, count_of(kAboutControls), nullptr, 0};

const DialogTemplate kDisplayOptionsDialog = {"Display Options", 208, 134, "MS Sans Serif", 8,
                                              kDisplayOptionsControls,
                                              count_of(kDisplayOptionsControls), nullptr, 0};

}  // namespace chronomap::resources
