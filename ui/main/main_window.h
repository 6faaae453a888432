// The program's one top-level window.
#pragma once

#include <QMainWindow>
#include <QRect>

namespace chronomap {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Measures the screen, builds the children and loads chronomp.dat and
    // predef.dat from the working directory. After a load failure it shows the
    // "Load Error" box and returns nullptr.
    static MainWindow* create();
    ~MainWindow() override;

    // A menu or accelerator command (ids of resources/menu.h); unknown ids do nothing.
    void run_command(int id);

    // Places the window so that its outer edges (caption, menu bar and frame
    // included) are outer, fixes that size, and shows it.
    void place_and_show(const QRect& outer);

protected:
    MainWindow();

private:
    struct State;
    State* state_ = nullptr;
};

}  // namespace chronomap
