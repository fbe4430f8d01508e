/*
 * Edits where a client's exchange rates come from and the rates themselves, as a grid of months by
 * currencies or as one column of rates. set_client checks the button of the stored mode and _fill
 * builds the matching table; each cell carries its month and currency and the text it was first
 * shown with. Changing the mode fills the table anew from the client, so typed but unsaved rates
 * are dropped. _save parses the cells whose text differs from the shown one into copies, puts
 * these into the client, writes it, and takes everything back if writing throws. The changed
 * signal follows only a completed write.
 */
#include "ui/pages/fx_page.h"

#include "app.h"
#include "config.h"
#include "files.h"
#include "i18n.h"
#include "money.h"
#include "ui/pages/page_kit.h"

#include <QButtonGroup>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <set>
#include <string>

namespace belvaro::ui {

namespace {

// The index is the button id. The order has to match the one in which the constructor adds the
// radio buttons, as set_client and _mode translate between the two through this array.
const QString MODES[3] = {FxMode::RECEIPT, FxMode::MONTH, FxMode::FIXED};
constexpr int SHOWN_ROLE = Qt::UserRole + 1;

// Zero padding gives all keys of four-digit years the same width, so March 2025 is "2025-03" and
// text order is time order. _months relies on that order and _fill on the fixed positions.
QString month_key(int year, int month) {
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

QString base_of(const ClientPtr& client) { return client ? client->base_currency : QStringLiteral("CHF"); }

}  // namespace

// Apostrophes go and a comma becomes a point, so "1'234,5" is read as 1234.5. "1.234,5" turns into
// "1.234.5", which has two points and is refused. Blank text also gives no value, so a caller that
// treats blank differently has to test for it, as _save does.
std::optional<double> _num(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char('\''));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) return std::nullopt;
    // Demands at least one digit before any exponent, and keeps out words such as "inf" and "nan",
    // which from_chars would accept. "5." and ".5" both pass.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    const std::string s = t.toStdString();
    // from_chars takes a leading minus but no plus, so a plus is skipped here. A negative number
    // parses and is refused by the test for above zero.
    const char* begin = s.data() + (s.front() == '+' ? 1 : 0);
    double value = 0.0;
    const auto res = std::from_chars(begin, s.data() + s.size(), value);
    // Out of range (1e999, 1e-999, 1e12) and anything not finite is no rate.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !within_bounds(value)) return std::nullopt;
    if (!(value > 0.0)) return std::nullopt;
    return value;
}

FxPage::FxPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FxPage"));
    QVBoxLayout* layout = page_layout(this, belvaro::tr("Wechselkurse"),
                                      belvaro::tr("Belege in Fremdwährung werden in die Buchungswährung umgerechnet. "
                                                  "Wählen Sie, woher der Kurs kommt."));
    base_label = new QLabel();
    base_label->setObjectName(QStringLiteral("FxBase"));
    base_label->setTextFormat(Qt::RichText);
    layout->addWidget(base_label);

    group = new QButtonGroup(this);
    group->setExclusive(true);
    r_beleg = new QRadioButton(belvaro::tr("Pro Beleg – Kurs bei jedem Beleg eintragen (Kreditkartenabrechnung)"));
    r_monat = new QRadioButton(belvaro::tr("Pro Monat – ein Kurs je Währung und Monat (z.B. ESTV-Monatsmittel)"));
    r_fest = new QRadioButton(belvaro::tr("Fester Kurs – gilt für alle Monate"));
    r_beleg->setObjectName(QStringLiteral("FxBeleg"));
    r_monat->setObjectName(QStringLiteral("FxMonat"));
    r_fest->setObjectName(QStringLiteral("FxFest"));
    int id = 0;
    for (QRadioButton* b : {r_beleg, r_monat, r_fest}) {
        group->addButton(b, id++);
        layout->addWidget(b);
    }
    layout->addWidget(hint_label(belvaro::tr("Ein von Hand beim Beleg eingetragener Kurs geht immer vor.")));

    table_label = new QLabel();
    table_label->setObjectName(QStringLiteral("FxTableLabel"));
    table_label->setStyleSheet(QStringLiteral("font-weight:600; margin-top:8px"));
    layout->addWidget(table_label);
    table = new QTableWidget();
    table->setObjectName(QStringLiteral("FxTable"));
    table->verticalHeader()->setDefaultSectionSize(30);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(table, 1);

    auto* bar = new QHBoxLayout();
    info = hint_label(QString());
    info->setObjectName(QStringLiteral("FxInfo"));
    bar->addWidget(info, 1);
    auto* save = primary(new QPushButton(belvaro::tr("Speichern")));
    save->setObjectName(QStringLiteral("FxSave"));
    bar->addWidget(save);
    layout->addLayout(bar);

    // idClicked fires for clicks, not for setChecked. set_client can therefore check a button
    // without starting a fill and calls _fill itself.
    connect(group, &QButtonGroup::idClicked, this,
            [this](int id) { guarded(QStringLiteral("FxPage::_on_mode"), [this, id] { _on_mode(id); }); });
    connect(save, &QPushButton::clicked, this, guarded_op(this, "FxPage::_save", &FxPage::_save));
    // The page stays disabled until set_client gets a client.
    setEnabled(false);
}

void FxPage::set_client(ClientPtr c) {
    if (!c) {
        client.reset();
        setEnabled(false);
        return;
    }
    client = std::move(c);
    setEnabled(true);
    const QString cur = client->base_currency.isEmpty() ? QStringLiteral("CHF") : client->base_currency;
    base_label->setText(belvaro::tr("Buchungswährung: <b>{cur}</b>", {{"cur", cur.toHtmlEscaped()}}));
    // A stored mode that matches no entry leaves id 0, which is the mode per receipt.
    int id = 0;
    for (int i = 0; i < 3; ++i)
        if (client->fx_mode == MODES[i]) id = i;
    group->button(id)->setChecked(true);
    _fill();
}

QStringList FxPage::_currencies() const {
    const QString base = base_of(client);
    QStringList out;
    // The booking currency needs no rate against itself, so it gets no row or column.
    for (const QString& code : get_config().currencies)
        if (!code.isEmpty() && code != base) out.append(code);
    return out;
}

QString FxPage::_mode() const {
    const int id = group->checkedId();
    // checkedId is -1 when no button is checked; the mode per receipt stands in then.
    return id >= 0 && id < 3 ? MODES[id] : FxMode::RECEIPT;
}

// The set merges the three sources, drops months named twice and sorts them; reading it backwards
// puts the newest first.
QStringList FxPage::_months() const {
    std::set<QString> keys;
    if (client)
        for (const auto& [key, rates] : client->fx_monthly) keys.insert(key);
    const QDate today = now_local().date;
    QDate month(today.year(), today.month(), 1);
    // Counts back from the current month, which is included: in March 2025 the keys run from
    // 2025-03 to 2024-04.
    for (int i = 0; i < 12; ++i, month = month.addMonths(-1)) keys.insert(month_key(month.year(), month.month()));
    if (client)
        for (const auto& [year, m] : client->existing_periods()) keys.insert(month_key(year, m));
    return QStringList(keys.rbegin(), keys.rend());
}

void FxPage::_fill() {
    const QStringList currencies = _currencies();
    const QString mode = _mode();
    const QString base = base_of(client);
    table->clear();
    // Builds one cell. A missing rate and a rate of zero both show as blank. The month is empty
    // outside the monthly mode, and the stored pair lets _save find the target without reading
    // headers.
    const auto cell = [](const QString& month, const QString& currency, std::optional<double> rate) {
        const QString text = rate && *rate != 0.0 ? general_text(*rate) : QString();
        auto* item = new QTableWidgetItem(text);
        item->setData(Qt::UserRole, QStringList{month, currency});
        // The text as shown: a cell still showing it was not edited, and its
        // stored rate stays exactly as it is, not as its six digits read.
        item->setData(SHOWN_ROLE, text);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return item;
    };
    if (mode == FxMode::MONTH) {
        table_label->setText(belvaro::tr("Kurs: 1 Fremdwährung = … {base}", {{"base", base}}));
        const QStringList months = _months();
        table->setColumnCount(int(currencies.size()));
        table->setRowCount(int(months.size()));
        table->setHorizontalHeaderLabels(currencies);
        QStringList heads;
        // Turns the key "2025-03" into the heading "03.2025".
        for (const QString& key : months) heads.append(key.mid(5, 2) + QLatin1Char('.') + key.left(4));
        table->setVerticalHeaderLabels(heads);
        for (int r = 0; r < months.size(); ++r) {
            // A month without stored rates gives a null pointer here and a row of blank cells.
            const OrderedMap<double>* rates = client ? client->fx_monthly.find(months[r]) : nullptr;
            for (int c = 0; c < currencies.size(); ++c) {
                const double* rate = rates ? rates->find(currencies[c]) : nullptr;
                table->setItem(r, c, cell(months[r], currencies[c], rate ? std::optional<double>(*rate) : std::nullopt));
            }
        }
    } else {
        // The fixed mode and the mode per receipt share the rates in fx_rates; only the label
        // differs, so switching between these two shows the same stored numbers.
        table_label->setText(mode == FxMode::FIXED
                                 ? belvaro::tr("Fester Kurs: 1 Fremdwährung = … {base}", {{"base", base}})
                                 : belvaro::tr("Vorschlag für neue Belege (zuletzt benutzter Kurs)"));
        table->setColumnCount(1);
        table->setRowCount(int(currencies.size()));
        table->setHorizontalHeaderLabels({belvaro::tr("Kurs in {base}", {{"base", base}})});
        table->setVerticalHeaderLabels(currencies);
        for (int r = 0; r < currencies.size(); ++r) {
            const double* rate = client ? client->fx_rates.find(currencies[r]) : nullptr;
            table->setItem(r, 0, cell(QString(), currencies[r], rate ? std::optional<double>(*rate) : std::nullopt));
        }
    }
    info->clear();
}

// A click on the button that is already checked also arrives here and fills the table again.
void FxPage::_on_mode(int) { _fill(); }

void FxPage::_save() {
    if (!client) return;
    const QString mode = _mode();
    // Work on copies: the shared client changes only once every cell passed.
    OrderedMap<double> rates = client->fx_rates;
    OrderedMap<OrderedMap<double>> monthly = client->fx_monthly;
    QStringList invalid;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->item(r, c);
            if (!item) continue;
            const QStringList key = item->data(Qt::UserRole).toStringList();
            if (key.size() != 2) continue;
            const QString text = item->text();
            // Skipping keeps digits the cell cannot show: a stored 0.9234567 appears as 0.923457
            // and would be saved in that shortened form if it were parsed again.
            if (text == item->data(SHOWN_ROLE).toString()) continue;
            const std::optional<double> rate = _num(text);
            // Blank text is a request to remove the rate, not an error. The loop goes on after a
            // bad cell so that the message can name all of them at once.
            if (!text.trimmed().isEmpty() && !rate) {
                invalid.append(text);
                continue;
            }
            if (mode == FxMode::MONTH) {
                // The index operator adds the month when it is missing, even if the cell then only
                // erases a rate. Months left empty are filtered out below.
                OrderedMap<double>& month = monthly[key[0]];
                if (rate) month.set(key[1], *rate);
                else month.erase(key[1]);
            } else if (rate) {
                rates.set(key[1], *rate);
            } else {
                rates.erase(key[1]);
            }
        }
    }
    if (!invalid.isEmpty()) {
        info->setText(belvaro::tr("Ungültiger Kurs: {v}", {{"v", invalid.join(QStringLiteral(", "))}}));
        return;
    }
    // Keeps only months with at least one rate, so emptied months do not reach the client's file.
    OrderedMap<OrderedMap<double>> kept;
    for (const auto& [key, month] : monthly)
        if (!month.empty()) kept.set(key, month);
    if (mode == client->fx_mode && rates == client->fx_rates && kept == client->fx_monthly) {
        // Nothing to write and nothing for the receipts to take up.
        info->setText(belvaro::tr("Wechselkurse gespeichert."));
        return;
    }

    // save takes no arguments, so the client has to hold the new values before the call. The old
    // ones are kept for the way back.
    const QString old_mode = client->fx_mode;
    OrderedMap<double> old_rates = client->fx_rates;
    OrderedMap<OrderedMap<double>> old_monthly = client->fx_monthly;
    client->fx_rates = std::move(rates);
    client->fx_monthly = std::move(kept);
    client->fx_mode = mode;
    try {
        client->save();
    } catch (...) {
        client->fx_mode = old_mode;
        client->fx_rates = std::move(old_rates);
        client->fx_monthly = std::move(old_monthly);
        // Passes the failure on after the client has its former values again; the success text and
        // the changed signal are not reached.
        throw;
    }
    info->setText(belvaro::tr("Wechselkurse gespeichert."));
    Q_EMIT changed();
}

}  // namespace belvaro::ui
