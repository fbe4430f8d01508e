/*
 * Lets the user move between calendar months and reports each real change through the changed
 * signal. The arrows call step, and the middle button opens a Popup whose picked signal leads back
 * to set_period. Both ways meet there, so month carry, the test for a real change and the signal
 * are handled in one place. The picker keeps the month shown and the set of marked months, and
 * hands the Popup copies of both, so an open pop-up does not see later changes.
 */
#include "ui/month_picker.h"

#include "files.h"
#include "i18n.h"
#include "report/booking.h"
#include "ui/style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace belvaro::ui {

namespace {

// Short month names by number; index 0 is empty. German source texts.
constexpr std::array<const char*, 13> SHORT{"",    "Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                            "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

// The selectors depend on names set further down: MonthPopup and Year are object names from the
// constructor, current and has are properties set by _set_year. If a name changes on one side
// only, its rule stops matching without any error.
const char* const POPUP_STYLE =
    "#MonthPopup { background: #FFFFFF; border: 1px solid #CFCFD6; border-radius: 8px; }\n"
    "#MonthPopup QPushButton { padding: 8px 4px; min-width: 64px; }\n"
    "#MonthPopup QPushButton[current=\"true\"] { background: #D42A29; color: white; border-color: #D42A29; "
    "font-weight: 600; }\n"
    "#MonthPopup QPushButton[has=\"true\"] { font-weight: 600; }\n"
    "#MonthPopup QLabel#Year { font-size: 12pt; font-weight: 600; }\n";

// (y, m) with m carried into 1..12.
Period normalised(int y, int m) {
    // Month 0 of 2024 becomes (2023, 12); month -13 takes two rounds and ends at (2022, 11).
    while (m < 1) {
        --y;
        m += 12;
    }
    // Month 26 of 2024 takes two rounds and ends at (2026, 2).
    while (m > 12) {
        ++y;
        m -= 12;
    }
    return {y, m};
}

QToolButton* arrow_button(const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    return b;
}

}  // namespace

QString month_name(int month) {
    // The check must come before the cast, since a negative month would turn into a huge index.
    if (month < 1 || month > 12) return {};
    return belvaro::tr(report::MONTHS[static_cast<std::size_t>(month)]);
}

QString month_short_name(int month) {
    if (month < 1 || month > 12) return {};
    return belvaro::tr(SHORT[static_cast<std::size_t>(month)]);
}

Popup::Popup(QWidget* parent, int year_, Period current_, std::set<Period> existing_)
    : QFrame(parent, Qt::Popup), year(year_), current(current_), existing(std::move(existing_)) {
    setObjectName(QStringLiteral("MonthPopup"));
    // Closing also deletes the object, so _open_popup needs to keep no pointer and old pop-ups do
    // not pile up under the picker.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QString::fromUtf8(POPUP_STYLE));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* year_row = new QHBoxLayout;
    auto* prev = arrow_button(QStringLiteral("◀"), this);
    year_label = new QLabel(this);
    year_label->setObjectName(QStringLiteral("Year"));
    year_label->setAlignment(Qt::AlignCenter);
    auto* next = arrow_button(QStringLiteral("▶"), this);
    // The lambdas read year at the moment of the click, so repeated clicks count on from the year
    // shown.
    connect(prev, &QToolButton::clicked, this, [this] { _set_year(year - 1); });
    connect(next, &QToolButton::clicked, this, [this] { _set_year(year + 1); });
    year_row->addWidget(prev);
    year_row->addWidget(year_label, 1);
    year_row->addWidget(next);
    layout->addLayout(year_row);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    for (int m = 1; m <= 12; ++m) {
        auto* b = new QPushButton(month_short_name(m), this);
        connect(b, &QPushButton::clicked, this, [this, m] { _pick(m); });
        // Three rows of four: July, m = 7, lands in row 1, column 2, both counted from 0.
        grid->addWidget(b, (m - 1) / 4, (m - 1) % 4);
        buttons[static_cast<std::size_t>(m - 1)] = b;
    }
    layout->addLayout(grid);

    auto* hint = new QLabel(belvaro::tr("Fett = Monat mit Belegen"), this);
    hint->setProperty("hint", true);
    layout->addWidget(hint);

    // Comes last because _set_year writes to year_label and to all twelve buttons.
    _set_year(year);
}

void Popup::_set_year(int y) {
    year = y;
    year_label->setText(QString::number(y));
    for (int m = 1; m <= 12; ++m) {
        QPushButton* b = buttons[static_cast<std::size_t>(m - 1)];
        b->setProperty("current", Period{y, m} == current);
        set_style_property(*b, "has", existing.count({y, m}) > 0);
    }
}

void Popup::_pick(int m) {
    Q_EMIT picked(year, m);
    close();
}

MonthPicker::MonthPicker(QWidget* parent) : QWidget(parent) {
    const LocalTime now = now_local();
    _period = {now.date.year(), now.date.month()};

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    b_prev = arrow_button(QStringLiteral("◀"), this);
    b_prev->setToolTip(belvaro::tr("Vorheriger Monat"));
    button = new QPushButton(this);
    button->setMinimumWidth(170);
    button->setToolTip(belvaro::tr("Monat und Jahr wählen"));
    b_next = arrow_button(QStringLiteral("▶"), this);
    b_next->setToolTip(belvaro::tr("Nächster Monat"));
    row->addWidget(b_prev);
    row->addWidget(button);
    row->addWidget(b_next);

    connect(b_prev, &QToolButton::clicked, this, [this] { step(-1); });
    connect(b_next, &QToolButton::clicked, this, [this] { step(1); });
    connect(button, &QPushButton::clicked, this, &MonthPicker::_open_popup);
    // The start month is set directly, not through set_period, so no changed signal goes out
    // during construction.
    _update_label();
}

void MonthPicker::set_existing(const std::set<Period>& periods) {
    _existing = periods;
    // The bullet depends on whether the month shown is in the new set.
    _update_label();
}

void MonthPicker::set_existing(const std::vector<Period>& periods) {
    set_existing(std::set<Period>(periods.begin(), periods.end()));
}

void MonthPicker::set_period(int y, int m, bool emit_changed) {
    const Period p = normalised(y, m);
    // Compared after the carry: with (2025, 1) shown, a request for (2024, 13) counts as no
    // change.
    if (p == _period) return;
    _period = p;
    _update_label();
    if (emit_changed) Q_EMIT changed(p.first, p.second);
}

void MonthPicker::step(int delta) {
    // A step of 1 from December 2024 passes month 13, which set_period turns into (2025, 1).
    set_period(_period.first, _period.second + delta, true);
}

void MonthPicker::_update_label() {
    const auto [y, m] = _period;
    const QString marker = _existing.count(_period) ? QStringLiteral("  •") : QString();
    button->setText(month_name(m) + QLatin1Char(' ') + QString::number(y) + marker + QStringLiteral("  ▾"));
}

void MonthPicker::_open_popup() {
    auto* popup = new Popup(this, _period.first, _period, _existing);
    connect(popup, &Popup::picked, this, [this](int y, int m) { set_period(y, m, true); });
    // The size must be settled before the move, because the pop-up's width is used to line up the
    // right edges: a button at x = 500 with width 170 and a pop-up 300 wide give 500 + 170 - 300 =
    // 370.
    popup->adjustSize();
    const QPoint pos = button->mapToGlobal(QPoint(0, button->height() + 4));
    popup->move(pos.x() + button->width() - popup->width(), pos.y());
    popup->show();
}

}  // namespace belvaro::ui
