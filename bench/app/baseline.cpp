// The yardstick for start-up, memory and idle cost: a bare Qt window with the
// kinds of children the clock has (a list view, a line edit, two labels) and a
// menu bar, at the clock's size and places, doing nothing of its own. Its list
// shows the places named in ./tzlist (the benchmark's fixture), each with a
// clock text, as plain rows.
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStringList>
#include <QStringListModel>
#include <QTime>

namespace {

int inches(double factor, int dpi) { return static_cast<int>(factor * dpi); }

// Lines of the form: Zone/Name "Shown name".
QStringList places_in(const QString& path) {
    QStringList rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return rows;
    const QString clock = QLocale::c().toString(QTime::currentTime(), QStringLiteral("h:mm AP"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype open = line.indexOf(QLatin1Char('"'));
        const qsizetype close = line.lastIndexOf(QLatin1Char('"'));
        if (open < 0 || close <= open) continue;
        rows << line.mid(open + 1, close - open - 1) + QStringLiteral("   ") + clock +
                    QStringLiteral("  Tue");
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chronomap-baseline"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    window.menuBar()->setNativeMenuBar(false);
    const char* const menus[3][4] = {{"&File", "&Save", "E&xit", nullptr},
                                     {"&Edit", "&Add...", "&Change...", "&Delete"},
                                     {"&Help", "&Help...", "&About...", nullptr}};
    for (const auto& menu : menus) {
        QMenu* popup = window.menuBar()->addMenu(QString::fromLatin1(menu[0]));
        for (int i = 1; i < 4 && menu[i] != nullptr; ++i) popup->addAction(QString::fromLatin1(menu[i]));
    }

    auto* client = new QWidget(&window);
    window.setCentralWidget(client);
    auto* list = new QListView(client);
    list->setModel(new QStringListModel(places_in(QStringLiteral("tzlist")), list));
    auto* edit = new QLineEdit(client);
    auto* clock = new QLabel(QStringLiteral(" 2:30 PM  Mon"), client);
    clock->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* status = new QLabel(QStringLiteral("Local TimeZone: GMT+1.00 Hrs"), client);

    const int x = static_cast<int>(window.screen()->logicalDotsPerInchX());
    const int y = static_cast<int>(window.screen()->logicalDotsPerInchY());
    const int w = inches(3.2, x);
    const int h = 4 * y;
    window.move(inches(0.3, x), inches(0.3, y));
    window.setFixedSize(w, h - window.menuBar()->sizeHint().height());
    const int m = inches(0.2, x);
    const int cw = w;
    const int ch = window.height() - window.menuBar()->sizeHint().height();
    clock->setGeometry(cw - m - 2 * x, inches(0.04, y), 2 * x, inches(0.16, y));
    edit->setGeometry(m, inches(0.21, y), cw - 2 * m, inches(0.2, y));
    list->setGeometry(m, inches(0.51, y), cw - 2 * m, ch - inches(0.8, y));
    status->setGeometry(m, ch - inches(0.2, y), inches(2.7, x), inches(0.22, y));

    window.show();
    window.activateWindow();
    edit->setFocus();
    return QApplication::exec();
}
