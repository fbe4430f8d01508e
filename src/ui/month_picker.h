#pragma once
// The month control of the window header: ◀, a button with the month's name
// and year, ▶; the button opens a calendar pop-up with a year row and the
// twelve months. Months that hold receipts are marked (a bullet in the label,
// bold in the pop-up). Any month of any year can be chosen.
#include <QFrame>
#include <QWidget>

#include <array>
#include <set>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace belvaro::ui {

using Period = std::pair<int, int>;  // (year, month 1..12)

// The calendar pop-up of the month picker: a fresh one at every opening.
class Popup : public QFrame {
    Q_OBJECT
public:
    Popup(QWidget* parent, int year, Period current, std::set<Period> existing);

    int year;
    const Period current;
    const std::set<Period> existing;
    QLabel* year_label = nullptr;
    std::array<QPushButton*, 12> buttons{};  // January first

    // Shows year y: the shown month filled only in its own year, months with
    // receipts bold in every year.
    void _set_year(int y);
    // Picks month m of the year shown and closes the pop-up.
    void _pick(int m);

Q_SIGNALS:
    void picked(int year, int month);
};

class MonthPicker : public QWidget {
    Q_OBJECT
public:
    explicit MonthPicker(QWidget* parent = nullptr);

    QToolButton* b_prev = nullptr;
    QPushButton* button = nullptr;
    QToolButton* b_next = nullptr;

    Period period() const { return _period; }
    // The months that hold receipts; replaces the previous set, emits nothing.
    void set_existing(const std::set<Period>& periods);
    void set_existing(const std::vector<Period>& periods);
    // Shows (y, m); the month shown already changes nothing and emits nothing.
    // A month outside 1..12 is carried into the neighbouring years.
    void set_period(int y, int m, bool emit_changed = true);
    // Moves by `delta` months (any whole number) and emits the new month.
    void step(int delta);

    void _update_label();
    void _open_popup();

Q_SIGNALS:
    void changed(int year, int month);

private:
    Period _period;
    std::set<Period> _existing;
};

// Month names by number through tr: full and short ("" outside 1..12).
QString month_name(int month);
QString month_short_name(int month);

}  // namespace belvaro::ui
