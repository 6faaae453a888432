// The Qt face of the places file: the location list, the Local record and the
// settings block are held here and change only through the operations below,
// each of which tells the views, their selection models and screen readers.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include <QAbstractListModel>

#include "list/location_list.h"
#include "store/files.h"
#include "tzdb/place_zone.h"
#include "ui/main/place_clocks.h"
#include "zone/alloc.h"
#include "zone/clock.h"
#include "zone/location.h"
#include "zone/moment.h"

namespace chronomap {

class LocationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ClockTextRole = Qt::UserRole + 1,  // QString: the row's clock text
        DayPartRole,  // int, a DayPart, while a plan is shown; nothing otherwise
    };

    explicit LocationListModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    [[nodiscard]] const LocationList& list() const { return list_; }
    // Null only until the first load.
    [[nodiscard]] const Location* local() const { return local_.get(); }
    [[nodiscard]] const Settings& settings() const { return settings_; }

    // Files a copy of the record in order; its row, or -1 when there is no
    // memory for it or the list cannot grow.
    int add(const Location& record);
    // Writes the record over the row's: a row whose name now belongs
    // elsewhere moves there, any other is only redrawn. Returns the row it
    // has now (-1 when there is no such row).
    int replace(int row, const Location& record);
    // Removes a row and frees its record; false when there is no such row.
    bool remove(int row);
    // Every row's clock text moves on with these.
    void set_local(const Location& local);
    void set_settings(const Settings& settings);

    // Every row's clock text is made from this reading, so that all of them
    // and the window's lines show one minute.
    [[nodiscard]] const ClockReading& shown_at() const { return shown_at_; }
    // A new minute: the rows show now.
    void show_time(const ClockReading& now);
    // A planned moment: the rows show it, each with its part of the working
    // day, until show_time brings them back to now.
    void show_plan(const ClockReading& moment);
    [[nodiscard]] bool showing_plan() const { return showing_plan_; }
    // What the record's row shows at each reading of the computer clock (for
    // the Local record, the local clock line): a plan asks which reading shows
    // the wall time wanted, by the same path the row is drawn.
    [[nodiscard]] ShownAt shown_by(const Location& record) const;

    // From now on places that stand for a zone show its exact time; until
    // then every record keeps its own rule, so the first frame reads no zone.
    // clocks null takes the system's zone data and the installed index.
    void start_exact_time(std::unique_ptr<PlaceClocks> clocks = nullptr);
    // The window's two lines at the reading the rows show.
    void local_clock_text(char* buffer, std::size_t size) const;
    void zone_status_text(char* buffer, std::size_t size) const;

    // fill replaces the whole file's content (loading); the views see the result.
    using Fill = std::function<void(LocationList& list, Settings& settings, RecordPtr& local)>;
    void reset(const Fill& fill);

private:
    void clock_texts_changed();
    void classify_all();
    [[nodiscard]] PlaceTime time_of(const Location& record) const;

    LocationList list_;
    RecordPtr local_;
    Settings settings_;
    ClockReading shown_at_;
    bool showing_plan_ = false;
    std::unique_ptr<PlaceClocks> places_;
    std::optional<tzdb::ShownClocks> clocks_;  // at shown_at_, once exact time started
};

}  // namespace chronomap
