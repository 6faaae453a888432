#include "ui/dialogs/plan_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/dialogs/modal.h"

namespace chronomap {

std::optional<PlanChoice> run_plan_dialog(QWidget* owner, const PlanRequest& request) {
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("plan"));
    dialog.setWindowTitle(QStringLiteral("Plan a Call"));
    dialog.setWindowModality(Qt::WindowModal);

    auto* time = new QLineEdit(QStringLiteral("%1:%2")
                                   .arg(request.time.hour)
                                   .arg(request.time.minute, 2, 10, QLatin1Char('0')),
                               &dialog);
    time->setAccessibleName(QStringLiteral("Time"));
    time->setToolTip(QStringLiteral("H:MM, 0:00 to 23:59"));
    time->setMaxLength(5);
    auto* day = new QComboBox(&dialog);
    day->setEditable(true);
    day->setInsertPolicy(QComboBox::NoInsert);
    day->setAccessibleName(QStringLiteral("Day"));
    day->setToolTip(QStringLiteral("Today, tomorrow, a weekday or a date YYYY-MM-DD, "
                                   "read in the place's own calendar"));
    day->addItems({QStringLiteral("Today"), QStringLiteral("Tomorrow"), QStringLiteral("Monday"),
                   QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                   QStringLiteral("Thursday"), QStringLiteral("Friday"),
                   QStringLiteral("Saturday"), QStringLiteral("Sunday")});
    auto* place = new QComboBox(&dialog);
    place->setAccessibleName(QStringLiteral("Place"));
    for (const std::string& name : request.places) place->addItem(QString::fromStdString(name));
    place->setCurrentIndex(request.place);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("&Time:"), time);
    form->addRow(QStringLiteral("&Day:"), day);
    form->addRow(QStringLiteral("&In:"), place);
    form->addRow(buttons);

    const auto read = [&]() -> std::optional<PlanChoice> {
        const std::optional<TimeOfDay> t = parse_time_of_day(time->text().trimmed().toStdString());
        const std::optional<PlanDay> d = parse_plan_day(day->currentText().trimmed().toStdString());
        if (!t || !d) return std::nullopt;
        return PlanChoice{*t, *d, place->currentIndex()};
    };
    const auto check = [&] { ok->setEnabled(read().has_value()); };
    QObject::connect(time, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(day, &QComboBox::currentTextChanged, &dialog, check);
    time->selectAll();
    time->setFocus();

    if (!run_modal(dialog)) return std::nullopt;
    return read();
}

}  // namespace chronomap
