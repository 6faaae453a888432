// The list of gazetteer places under the Location dialog's name field, kept up
// with typing. The field keeps the focus: arrows move in the list, Enter takes
// its line, Escape closes it (not the dialog).
#pragma once

#include <vector>

#include <QListWidget>

#include "places/gazetteer.h"

class QLineEdit;

namespace chronomap {

class PlacePopup : public QListWidget {
    Q_OBJECT
public:
    // How many places the list offers at most.
    static constexpr std::size_t kLines = 12;

    explicit PlacePopup(QLineEdit* field);

    // Lists the places the text finds (the gazetteer is read on the first
    // call), or closes when it finds none.
    void show_for(const QString& typed);
    [[nodiscard]] const std::vector<places::Match>& matches() const { return matches_; }
    // Takes line i of the list, as a click or Enter does.
    void take(int i);

signals:
    void chosen(const places::Match& match);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Null once the field is gone: its combo, still watched, outlives it a moment.
    QLineEdit* field_;
    std::vector<places::Match> matches_;
};

}  // namespace chronomap
