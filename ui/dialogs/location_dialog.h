// Location Time Zone Setup: edits a working copy of one record.
#pragma once

#include <array>
#include <string>

#include "platform/dialog_builder.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/validation.h"
#include "zone/location.h"

class QCheckBox;
class QLineEdit;

namespace chronomap {

class PlacePopup;
namespace places {
struct Match;
}

// The dialog, opened (copied, placed, filled, shown the record, focused) but not
// yet running: tests poke its controls and call accept() directly.
class LocationDialog : public platform::TemplateDialog {
    Q_OBJECT
public:
    LocationDialog(QWidget* owner, const LocationDialogRequest& request);

    // Puts a record into the controls.
    void show_record(const Location& record);
    // The method list closed: presets, clearing and enabling by the chosen method.
    void apply_method_choice();
    // The location list closed on that line (-1: none): copies the predefined
    // place it shows over the working record, all but is_local.
    void choose_predefined(int line);
    // A line of the places found: that zone's record, fitted for this year,
    // over the working record (all but is_local), under the name shown.
    void choose_place(const places::Match& match);

    [[nodiscard]] LocationInputs read_inputs() const;
    [[nodiscard]] const Location& working() const { return working_; }

    platform::TemplateCombo* location_combo() const { return location_; }
    platform::TemplateCombo* method_combo() const { return method_; }
    // Start ordinal, weekday, month, then the end's (1011..1016).
    platform::TemplateCombo* rule_combo(int i) const { return rules_[static_cast<std::size_t>(i)]; }
    QLineEdit* hours_edit() const { return hours_; }
    QCheckBox* observe_box() const { return observe_; }
    QLineEdit* start_date_edit() const { return start_date_; }
    QLineEdit* end_date_edit() const { return end_date_; }
    PlacePopup* place_popup() const { return places_; }

public slots:
    // OK: reads the controls into the working record and checks them, showing
    // one refusal and staying open, or closes accepted with working() the
    // record to store.
    void accept() override;

private:
    void fill_combos();
    // The predefined record whose name the typed one is, ignoring case, when
    // adding with the zone controls as last shown; else null.
    [[nodiscard]] const Location* typed_predefined(const LocationInputs& in) const;
    // Whether adding with the zone controls as last shown and a name not just
    // chosen from a list: OK then looks the name up.
    [[nodiscard]] bool looks_up(const LocationInputs& in) const;
    // Puts a place's record over the working one, keeping is_local, and shows it.
    void take_record(const Location& record, const char* name, std::size_t name_size);

    LocationDialogRequest request_;
    Location working_;
    platform::TemplateCombo* location_ = nullptr;
    platform::TemplateCombo* method_ = nullptr;
    std::array<platform::TemplateCombo*, 6> rules_{};
    QLineEdit* hours_ = nullptr;
    QCheckBox* observe_ = nullptr;
    QLineEdit* start_date_ = nullptr;
    QLineEdit* end_date_ = nullptr;
    LocationInputs shown_;  // the controls as show_record left them
    PlacePopup* places_ = nullptr;
    std::string chosen_name_;  // the name a list choice put in the field
};

}  // namespace chronomap
