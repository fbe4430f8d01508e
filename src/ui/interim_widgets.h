/*
 * A push button that holds a year and month, shows them as its text and emits changed() when
 * set_period() moves it to another month.
 */
#pragma once
// Provisional month selector until the real one arrives.
#include <QDate>
#include <QPushButton>
#include <QString>

#include <utility>
#include <vector>

namespace belvaro::ui {

class MonthPicker : public QPushButton {
    Q_OBJECT
public:
    MonthPicker() : y_(QDate::currentDate().year()), m_(QDate::currentDate().month()) { relabel(); }
    std::pair<int, int> period() const { return {y_, m_}; }
    void set_existing(const std::vector<std::pair<int, int>>& periods) {
        existing_ = periods;
        relabel();
    }
    void set_period(int year, int month, bool emit_changed = true) {
        // Setting the month already held emits nothing, even when emit_changed is true.
        if (year == y_ && month == m_) return;
        y_ = year;
        m_ = month;
        relabel();
        if (emit_changed) Q_EMIT changed(y_, m_);
    }
    const std::vector<std::pair<int, int>>& existing() const { return existing_; }

Q_SIGNALS:
    void changed(int year, int month);

private:
    // The month is padded to two digits: March 2024 reads 2024-03.
    void relabel() { setText(QStringLiteral("%1-%2").arg(y_).arg(m_, 2, 10, QLatin1Char('0'))); }
    int y_, m_;
    std::vector<std::pair<int, int>> existing_;
};

}  // namespace belvaro::ui
