#include "ui/dialogs/location_dialog.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>

#include "list/location_list.h"
#include "places/gazetteer.h"
#include "places/zone_fit.h"
#include "platform/message_box.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "text/numtext.h"
#include "ui/dialogs/modal.h"
#include "ui/dialogs/place_popup.h"
#include "zone/clock.h"

namespace chronomap {

namespace r = resources;

namespace {

constexpr int kRuleIds[6] = {r::IDC_START_ORDINAL, r::IDC_START_WEEKDAY, r::IDC_START_MONTH,
                             r::IDC_END_ORDINAL,   r::IDC_END_WEEKDAY,   r::IDC_END_MONTH};

QString latin(const char* text) { return platform::from_8bit(text, std::strlen(text)); }

// Shown from its start, as the desktop shows a text put into an edit: a long
// name or a sign must not be scrolled out of a narrow field.
void show_text(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

// A stored value selects its line only when it is one.
void select_line(QComboBox* combo, int value) {
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
}

// A drop-down combo: every one gets the same field height, and its list shows
// that many lines.
void set_dropdown(QComboBox* combo, int field_height, int lines) {
    combo->setGeometry(combo->x(), combo->y(), combo->width(), field_height);
    combo->setMaxVisibleItems(std::max(1, lines));
}

}  // namespace

LocationDialog::LocationDialog(QWidget* owner, const LocationDialogRequest& request)
    : platform::TemplateDialog(r::kLocationDialog, owner),
      request_(request),
      working_(request.record) {
    location_ = control<platform::TemplateCombo>(r::IDC_LOCATION);
    method_ = control<platform::TemplateCombo>(r::IDC_METHOD);
    for (std::size_t i = 0; i < rules_.size(); ++i)
        rules_[i] = control<platform::TemplateCombo>(kRuleIds[i]);
    hours_ = control<QLineEdit>(r::IDC_HOURS);
    observe_ = control<QCheckBox>(r::IDC_OBSERVE_DST);
    start_date_ = control<QLineEdit>(r::IDC_START_DATE);
    end_date_ = control<QLineEdit>(r::IDC_END_DATE);

    const platform::ScreenResolution res = platform::screen_resolution();
    place_at(platform::inches(0.53, res.x), platform::inches(0.53, res.y));

    fill_combos();
    show_record(working_);
    location_->setFocus(Qt::OtherFocusReason);

    connect(location_, &platform::TemplateCombo::closed_up, this,
            &LocationDialog::choose_predefined);
    connect(method_, &platform::TemplateCombo::closed_up, this,
            [this](int) { apply_method_choice(); });

    places_ = new PlacePopup(location_->lineEdit());
    connect(location_->lineEdit(), &QLineEdit::textEdited, places_, &PlacePopup::show_for);
    connect(places_, &PlacePopup::chosen, this, &LocationDialog::choose_place);
    connect(this, &QDialog::finished, places_, &QWidget::hide);
}

void LocationDialog::fill_combos() {
    const int field = method_->height();

    const int count = request_.predefined != nullptr ? std::max<int>(0, request_.predefined_count) : 0;
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Equal names keep table order, as inserting each after its equals would.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return compare_names(request_.predefined[a], request_.predefined[b]) < 0;
    });
    for (int index : order) {
        const Location& place = request_.predefined[index];
        location_->addItem(platform::from_8bit(place.name, kNameSize), index);
    }
    set_dropdown(location_, field, 15);

    for (const char* text : kMethodNames) method_->addItem(latin(text));
    set_dropdown(method_, field, 6);

    for (const char* text : kOrdinalNames) {
        rules_[0]->addItem(latin(text));
        rules_[3]->addItem(latin(text));
    }
    set_dropdown(rules_[0], field, 5);
    set_dropdown(rules_[3], field, 5);
    for (const char* text : kWeekdayNames) {
        rules_[1]->addItem(latin(text));
        rules_[4]->addItem(latin(text));
    }
    set_dropdown(rules_[1], field, 8);
    set_dropdown(rules_[4], field, 8);
    for (const char* text : kMonthNames) {
        rules_[2]->addItem(latin(text));
        rules_[5]->addItem(latin(text));
    }
    set_dropdown(rules_[2], field, 8);
    set_dropdown(rules_[5], field, 8);

    // Qt selects the first line added to an empty combo; the desktop does not.
    location_->setCurrentIndex(-1);
    method_->setCurrentIndex(-1);
    for (auto* combo : rules_) combo->setCurrentIndex(-1);
}

void LocationDialog::show_record(const Location& record) {
    show_text(location_->lineEdit(), platform::from_8bit(record.name, kNameSize));
    char hours[64];
    format_c(hours, sizeof hours, "%.2f", static_cast<double>(record.gmt_offset));
    show_text(hours_, latin(hours));

    observe_->setChecked(record.observes_dst != 0);
    if (record.observes_dst != 0) {
        select_line(method_, record.dst_method);
        const RuleDate start = get_rule_date(record.dst_start);
        const RuleDate end = get_rule_date(record.dst_end);
        const int values[6] = {start.ordinal, start.weekday, start.month,
                               end.ordinal,   end.weekday,   end.month};
        for (std::size_t i = 0; i < rules_.size(); ++i) select_line(rules_[i], values[i]);
    } else {
        method_->setCurrentIndex(-1);
        for (auto* combo : rules_) combo->setCurrentIndex(-1);
        start_date_->clear();
        end_date_->clear();
    }

    for (auto* combo : rules_) combo->setEnabled(false);
    start_date_->setEnabled(false);
    end_date_->setEnabled(false);

    // By the method alone, whether daylight saving is observed or not.
    if (record.dst_method == kMethodOther) {
        for (auto* combo : rules_) combo->setEnabled(true);
    } else if (record.dst_method == kMethodFixed) {
        show_text(start_date_, platform::from_8bit(date_text(record.dst_start), 7));
        show_text(end_date_, platform::from_8bit(date_text(record.dst_end), 7));
        start_date_->setEnabled(true);
        end_date_->setEnabled(true);
    }

    if (record.is_local != 0) setWindowTitle(QStringLiteral("Local Time Zone Settings"));
    shown_ = read_inputs();
}

void LocationDialog::apply_method_choice() {
    const int method = method_->currentIndex();
    if (method < 0) return;
    if (method <= kMethodUK) {
        unsigned char start[kBlockSize] = {};
        unsigned char end[kBlockSize] = {};
        apply_preset(method, start, end);
        const RuleDate s = get_rule_date(start);
        const RuleDate e = get_rule_date(end);
        const int values[6] = {s.ordinal, s.weekday, s.month, e.ordinal, e.weekday, e.month};
        for (std::size_t i = 0; i < rules_.size(); ++i) {
            select_line(rules_[i], values[i]);
            rules_[i]->setEnabled(false);
        }
        start_date_->clear();
        end_date_->clear();
        start_date_->setEnabled(false);
        end_date_->setEnabled(false);
    } else if (method == kMethodOther) {
        for (auto* combo : rules_) {
            combo->setCurrentIndex(-1);
            combo->setEnabled(true);
        }
        start_date_->clear();
        end_date_->clear();
        start_date_->setEnabled(false);
        end_date_->setEnabled(false);
    } else {
        for (auto* combo : rules_) {
            combo->setCurrentIndex(-1);
            combo->setEnabled(false);
        }
        start_date_->setEnabled(true);
        end_date_->setEnabled(true);
        start_date_->setFocus(Qt::OtherFocusReason);
    }
}

void LocationDialog::choose_predefined(int line) {
    places_->hide();
    if (line < 0 || line >= location_->count()) return;
    bool ok = false;
    const int index = location_->itemData(line).toInt(&ok);
    const int count = request_.predefined != nullptr ? request_.predefined_count : 0;
    if (!ok || index < 0 || index >= count) return;
    const Location& place = request_.predefined[index];
    take_record(place, place.name, kNameSize);
}

void LocationDialog::take_record(const Location& record, const char* name, std::size_t name_size) {
    const std::int16_t is_local = working_.is_local;
    std::memcpy(&working_, &record, sizeof(Location));
    working_.is_local = is_local;
    if (name != working_.name) {
        const std::size_t n = std::min<std::size_t>(name_size, kNameMaxChars);
        std::memset(working_.name, 0, kNameSize);
        std::memcpy(working_.name, name, n);
    }
    show_record(working_);
    chosen_name_ = platform::to_8bit(location_->currentText());
}

void LocationDialog::choose_place(const places::Match& match) {
    location_->setCurrentIndex(-1);
    const std::optional<places::ZoneNow> fit = places::fit_zone(match.place->zone, read_clock());
    if (!fit) {
        // No record holds that zone: the name alone, the controls as they are.
        show_text(location_->lineEdit(), platform::from_8bit(match.shown.data(), match.shown.size()));
        return;
    }
    take_record(fit->record, match.shown.data(), match.shown.size());
}

LocationInputs LocationDialog::read_inputs() const {
    LocationInputs in;
    in.name = platform::to_8bit(location_->currentText());
    in.hours = platform::to_8bit(hours_->text());
    in.observe_dst = observe_->isChecked();
    in.method = method_->currentIndex();
    for (std::size_t i = 0; i < rules_.size(); ++i) in.rule[i] = rules_[i]->currentIndex();
    in.start_date = platform::to_8bit(start_date_->text());
    in.end_date = platform::to_8bit(end_date_->text());
    return in;
}


bool LocationDialog::looks_up(const LocationInputs& in) const {
    return request_.adding && in.name != chosen_name_ && in.hours == shown_.hours &&
           in.observe_dst == shown_.observe_dst && in.method == shown_.method && in.rule == shown_.rule &&
           in.start_date == shown_.start_date && in.end_date == shown_.end_date;
}

const Location* LocationDialog::typed_predefined(const LocationInputs& in) const {
    // The name as OK stores it: up to its first NUL and 39 bytes, trailing blanks off.
    Location typed{};
    std::size_t n = 0;
    while (n < in.name.size() && n < static_cast<std::size_t>(kNameMaxChars) && in.name[n] != '\0')
        ++n;
    std::memcpy(typed.name, in.name.data(), n);
    if (trim_trailing_blanks(typed.name, n) == 0) return nullptr;
    // The first line of that name, as choosing it from the list would find.
    for (int line = 0; line < location_->count(); ++line) {
        const int index = location_->itemData(line).toInt();
        if (index >= 0 && index < request_.predefined_count &&
            compare_names(typed, request_.predefined[index]) == 0)
            return &request_.predefined[index];
    }
    return nullptr;
}

void LocationDialog::accept() {
    const Refusal refuse = [this](const std::string& text, const char* caption) {
        platform::message_box(this, platform::from_8bit(text.data(), text.size()),
                              QString::fromLatin1(caption),
                              platform::MB_ICONSTOP | platform::MB_OK);
    };
    places_->hide();
    LocationInputs inputs = read_inputs();
    if (looks_up(inputs)) {
        // A known name takes its place's zone and its spelling, as choosing it would.
        bool known = false;
        if (const Location* place = typed_predefined(inputs)) {
            take_record(*place, place->name, kNameSize);
            known = true;
        } else if (const places::Gazetteer* g = places::installed_gazetteer()) {
            for (const places::Match& m : g->exact(inputs.name)) {
                if (const auto fit = places::fit_zone(m.place->zone, read_clock())) {
                    take_record(fit->record, m.shown.data(), m.shown.size());
                    known = true;
                    break;
                }
            }
        }
        if (known) {
            inputs = read_inputs();
        } else if (!inputs.name.empty() && inputs.name.find_first_not_of(' ') != std::string::npos) {
            // A place of one's own at what the controls show: asked before anything is written.
            QString hours = QString::fromLatin1(inputs.hours.c_str()).trimmed();
            if (!hours.startsWith(QLatin1Char('-')) && !hours.startsWith(QLatin1Char('+')))
                hours.prepend(QLatin1Char('+'));
            const QString question =
                QStringLiteral("Chronomap does not know \"%1\". Add it at GMT%2 %3 daylight saving?")
                    .arg(location_->currentText().trimmed(), hours,
                         inputs.observe_dst ? QStringLiteral("with") : QStringLiteral("without"));
            const int answer = platform::message_box(
                this, question, windowTitle(),
                platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
            if (answer != platform::IDYES) {
                location_->setFocus(Qt::OtherFocusReason);
                location_->lineEdit()->selectAll();
                return;
            }
        }
    }
    if (!check_location(working_, inputs, refuse)) return;
    TemplateDialog::accept();
}

std::optional<Location> run_location_dialog(QWidget* owner, const LocationDialogRequest& request) {
    LocationDialog dialog(owner, request);
    if (!run_modal(dialog)) return std::nullopt;
    return dialog.working();
}

}  // namespace chronomap
