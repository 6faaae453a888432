// The program's one top-level window.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QRect>

class QLabel;

#include "store/files.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/plan_dialog.h"
#include "ui/main/shell_window.h"
#include "zone/clock.h"
#include "zone/location.h"

namespace chronomap {

class LocationList;

class MainWindow : public QMainWindow, public ShellWindow {
    Q_OBJECT
public:
    // Measures the screen, builds the children and loads chronomp.dat and
    // predef.dat from the working directory. After a load failure it shows the
    // "Load Error" box and returns nullptr.
    static MainWindow* create();
    ~MainWindow() override;

    // A menu or accelerator command (ids of resources/menu.h); unknown ids do nothing.
    void run_command(int id) override;

    // Places the window so that its outer edges (caption, menu bar and frame
    // included) are outer, fixes that size, and shows it.
    void place_and_show(const QRect& outer) override;

    QWidget* widget() override { return this; }

    // Saves unsaved changes as the close box does, but asks nothing and
    // touches no Qt, so it still works once the display is gone.
    [[nodiscard]] EndingSave save_before_ending() override;

    // The dialogs the commands open; tests put stand-ins here so that nothing blocks.
    struct Dialogs {
        std::function<std::optional<Location>(QWidget*, const LocationDialogRequest&)> location =
            run_location_dialog;
        std::function<std::optional<Settings>(QWidget*, const Settings&)> display_options =
            run_display_options_dialog;
        std::function<int(QWidget*)> about = run_about_dialog;
        std::function<std::optional<PlanChoice>(QWidget*, const PlanRequest&)> plan =
            run_plan_dialog;
    };
    void set_dialogs(Dialogs dialogs);

    // False while chronomp.dat is one that could not be read whole at start
    // and has not been replaced since: nothing replaces it without asking.
    [[nodiscard]] bool file_was_read_whole() const;

    // While a plan is shown the clocks are not now: what waits for now (the
    // minute tick, questions about the computer's zone) waits for its end.
    [[nodiscard]] bool showing_plan() const;

    // Changes since the last save.
    [[nodiscard]] bool dirty() const;
    // What tests look at.
    [[nodiscard]] const LocationList& locations() const;
    [[nodiscard]] const Location& local_record() const;
    [[nodiscard]] const Settings& settings() const;

protected:
    MainWindow();
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    struct State;
    std::unique_ptr<State> state_;

    [[nodiscard]] bool build();  // creation; false after a load failure was shown
    void lay_out();
    void select(int index);
    void focus_list();
    void focus_box();
    void type_ahead();
    void minute_refresh(const ClockReading& now);
    void refresh_local_clock_line();
    void refresh_zone_status_line();
    void show_line(QLabel* line, const char* text, int width);
    void apply_on_top();
    void fit_to_outer();
    void take_back_keyboard();

    // Commands.
    void run_one_command(int id);
    void add_location();
    void change_selected_location();
    void delete_selected_location();
    void local_time_zone();
    void display_options();
    void save();

    // Planning a call.
    void plan_call();
    void show_plan();
    void refresh_plan_caption();
    void step_plan(int minutes);
    void end_plan();
    void copy_plan();
    [[nodiscard]] bool plan_input(QObject* watched, QEvent* event);

    // The file, and the record of it: dirty cleared, the file ours again.
    [[nodiscard]] SaveResult save_file();
    // IDYES, IDNO or IDCANCEL: may a file not read whole be replaced?
    [[nodiscard]] int ask_to_replace_file();
    [[nodiscard]] static QString save_failure_text(const SaveResult& result);
};

}  // namespace chronomap
