// The review actions of the receipts page: the table's context menu and the
// detail pane's status choices, the card fee of a receipt, the list of
// receipts that still need attention and the closing bar at the bottom.
#include "ui/belege_page.h"

#include "app.h"
#include "fx.h"
#include "i18n.h"
#include "report/booking.h"
#include "ui/belege_model.h"
#include "ui/boxes.h"
#include "ui/pdf_view.h"
#include "ui/style.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVariant>

#include <algorithm>
#include <exception>

namespace belvaro::ui {

namespace {

// A menu entry whose action runs at the edge of the event loop: nothing it
// throws unwinds through Qt.
template <typename Fn>
void add_action(QMenu* menu, const QString& label, BelegePage* page, Fn fn) {
    // The page is the receiver as well as the argument, so Qt drops the connection when the page
    // is destroyed and fn can't be called with a dangling page. The lambda holds its own copy of
    // fn, because the caller's is gone by the time the entry is clicked.
    QAction* action = menu->addAction(label);
    QObject::connect(action, &QAction::triggered, page,
                     [page, fn](bool) { guarded(QStringLiteral("Kontextmenü"), [&] { fn(page); }); });
}

// A receipt as the removal question names it: vendor, date, currency and gross.
QString removal_line(const ReceiptEntry& e, const QString& base_currency) {
    // A part without a value becomes a dash, so the line keeps its three fields. A vendor of
    // blanks only counts as missing, and so does a gross of exactly 0.0. For example, vendor "
    // Muster ", no date, 12.5 and no currency, with base currency CHF, gives "Muster · — · CHF "
    // followed by the formatted 12.5.
    const QString dash = QStringLiteral("\u2014");
    const auto when = e.date();
    const QString vendor = e.vendor.trimmed().isEmpty() ? dash : e.vendor.trimmed();
    const QString date = when ? when->date.toString(QStringLiteral("dd.MM.yyyy")) : dash;
    const QString gross = e.brutto != 0.0 ? (e.currency.isEmpty() ? base_currency : e.currency) +
                                                QLatin1Char(' ') + report::money(e.brutto)
                                          : dash;
    return QStringList{vendor, date, gross}.join(QStringLiteral(" \u00B7 "));
}

// The removal question: the count, then the receipts removed, one a line,
// the first five and how many more.
QString removal_question(const std::vector<EntryPtr>& receipts, const QString& base_currency) {
    // The empty string after the count puts a blank line before the receipts. With 5 receipts all
    // are named and nothing follows; with 7 the first five are named and the last line says 2
    // more.
    constexpr size_t kNamed = 5;
    QStringList lines{belvaro::tr("{n} Beleg(e) entfernen? Die Original-PDFs bleiben unverändert.",
                                  {{"n", QString::number(receipts.size())}}),
                      QString()};
    for (size_t i = 0; i < receipts.size() && i < kNamed; ++i) lines << removal_line(*receipts[i], base_currency);
    if (receipts.size() > kNamed)
        lines << belvaro::tr("… und {n} weitere", {{"n", QString::number(receipts.size() - kNamed)}});
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// ---------------------------------------------------------------- selection and menu

std::vector<EntryPtr> BelegePage::_selected_entries() const {
    // The rows selected whole, as selectedRows() finds them, but a range of
    // whole rows is taken at once instead of cell by cell.
    const QItemSelectionModel* selection = table->selectionModel();
    // Whether a range is whole is judged by the proxy's columns, since the selection lives in the
    // proxy's rows and columns, not in the model's.
    const int columns = proxy->columnCount();
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (range.parent().isValid()) continue;
        const bool whole = range.left() == 0 && range.right() == columns - 1;
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (whole || selection->isRowSelected(row)) rows.push_back(row);
    }
    // One row can come out of several ranges, for instance when its cells were selected in pieces.
    // Sorting puts such repeats side by side, which std::unique needs, and gives the result the
    // order shown in the table.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<EntryPtr> out;
    out.reserve(rows.size());
    // The rows are still the proxy's here and must be mapped to the source before the model is
    // asked. Rows that carry no entry are left out, so the result holds no null pointers and may
    // be shorter than the selection.
    for (int row : rows)
        if (EntryPtr e = model->row_object(proxy->mapToSource(proxy->index(row, 0)).row()).entry) out.push_back(std::move(e));
    return out;
}

// Gives nullptr when no receipt is selected. The selection read here only decides which entries
// appear; the handlers call page methods that look up their receipts again when clicked. The page
// is the menu's parent, so a menu not deleted by its user lives as long as the page.
QMenu* BelegePage::_build_context_menu() {
    const std::vector<EntryPtr> selection = _selected_entries();
    if (selection.empty()) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("BelegeMenu"));
    // Turns a status constant into a handler for add_action. The handler keeps the status as a
    // QString of its own and hands it to _set_status on the click.
    const auto status = [](QLatin1StringView st) {
        return [st = QString(st)](BelegePage* p) { p->_set_status(st); };
    };
    add_action(menu, QStringLiteral("\u2713  ") + belvaro::tr("Als OK markieren"), this, status(Status::OK));
    add_action(menu, QStringLiteral("\u26A0  ") + belvaro::tr("Zur Prüfung"), this, status(Status::NEEDS_REVIEW));
    add_action(menu, QStringLiteral("\U0001F4C5  ") + belvaro::tr("In diesen Monat übernehmen"), this,
               [](BelegePage* p) { p->_accept_other_month(); });
    add_action(menu, QStringLiteral("\u2197  ") + belvaro::tr("In anderen Monat verschieben"), this,
               status(Status::OTHER_MONTH));
    // A fee is derived from exactly one receipt, so the entry is missing for a multiple selection
    // and for an entry that is itself a fee. add_card_fee checks the kind again.
    if (selection.size() == 1 && selection.front()->kind != QStringLiteral("fee"))
        add_action(menu, QStringLiteral("\U0001F4B3  ") + belvaro::tr("Kartengebühr hinzufügen…"), this,
                   [](BelegePage* p) { p->add_card_fee(); });
    menu->addSeparator();
    QMenu* accounts = menu->addMenu(belvaro::tr("Konto"));
    for (const auto& [label, value] : _account_items())
        add_action(accounts, label, this, [value = value.toString()](BelegePage* p) { p->_set_account(value); });
    menu->addSeparator();
    add_action(menu, QStringLiteral("\u2715  ") + belvaro::tr("Ausschliessen (Storno/Privat)"), this,
               status(Status::EXCLUDED));
    add_action(menu, QStringLiteral("\u2715  ") + belvaro::tr("Als Duplikat markieren"), this,
               status(Status::DUPLICATE));
    menu->addSeparator();
    add_action(menu, belvaro::tr("Aus dem Monat entfernen"), this, [](BelegePage* p) { p->_remove_selected(); });
    return menu;
}

void BelegePage::_context_menu(const QPoint& pos) {
    QMenu* menu = _build_context_menu();
    if (!menu) return;
    // exec runs its own event loop until the menu closes. The position arrives in viewport
    // coordinates, so it is the viewport, not the table with its headers, that maps it to the
    // screen.
    menu->exec(table->viewport()->mapToGlobal(pos));
    // Deletion waits for the event loop, so nothing still working with the menu or its actions
    // loses it in mid-call.
    menu->deleteLater();
}

// ---------------------------------------------------------------- actions

void BelegePage::_set_status(const QString& st) {
    // The selection is read once, before the change, and the same list is repainted afterwards.
    // Reading it again later could give other receipts if the new status moves rows.
    const std::vector<EntryPtr> selection = _selected_entries();
    model->review().set_status(selection, st);
    _after_bulk(selection);
}

void BelegePage::_set_status_current(const QString& st) {
    EntryPtr entry = _current_object().entry;
    // A click acts on the receipt the pane showed when its button was
    // pressed, and on none when that receipt has left the month since.
    if (pane->clicking()) {
        entry = pane->pressed_receipt();
        // A negative row means the model no longer holds the receipt; acting on it would change
        // something outside the month.
        if (entry && model->row_of(entry) < 0) entry = nullptr;
    }
    if (!entry) return;
    model->review().set_status({entry}, st);
    _after_bulk({entry});
    // A receipt sent to review stays on display. Any other status moves on to the next open
    // receipt, counted from this one.
    if (st != Status::NEEDS_REVIEW) show_next_open(entry);
    // This must come after show_next_open: the pane is told both the receipt acted on and the one
    // that is current now.
    if (pane->clicking()) pane->click_acted(entry, _current_object().entry);
}

void BelegePage::_set_account(const QString& account) {
    const std::vector<EntryPtr> selection = _selected_entries();
    if (selection.empty()) return;
    // The month is saved and the table refreshed whatever happens to the
    // company file; its failure is reported once, afterwards.
    const std::exception_ptr failure = model->review().set_account(selection, account, client);
    _after_bulk(selection);
    if (failure) report_unhandled_error(failure, QStringLiteral("Konto lernen"));
}

void BelegePage::_accept_other_month() {
    const std::vector<EntryPtr> selection = _selected_entries();
    if (selection.empty() || !project) return;
    model->review().take_in(selection);
    _after_bulk(selection);
}

void BelegePage::_remove_selected() {
    const std::vector<EntryPtr> selection = _selected_entries();
    if (selection.empty()) return;
    // The question is built from the same list that is then removed, so a yes covers exactly the
    // receipts counted in it.
    if (!ask_yes_no(this, belvaro::tr("Entfernen"), removal_question(selection, base_currency_of(client)))) return;
    model->remove_entries(selection);
    preview->clear();
    // Without a list every row is refreshed, since the removed receipts have no rows left to
    // repaint singly.
    _after_bulk();
}

// A null list means all rows; an empty list, by contrast, repaints none but still saves and
// updates the page.
void BelegePage::_after_bulk() { _after_bulk_rows(nullptr); }

void BelegePage::_after_bulk(const std::vector<EntryPtr>& changed_entries) { _after_bulk_rows(&changed_entries); }

// The common end of the actions that change receipts. Rows are refreshed and the month saved
// before the current receipt, the drop hint and the closing bar are brought up to date. changed()
// goes out last, so its listeners meet a page that is already current.
void BelegePage::_after_bulk_rows(const std::vector<EntryPtr>* rows) {
    // A few rows repaint one by one; beyond that each would shift the whole
    // sorted mapping, and one repaint of all rows is cheaper.
    constexpr size_t kRowByRow = 64;
    // The limit is inclusive: 64 receipts are repainted one by one, 65 cause a full refresh.
    if (rows && rows->size() <= kRowByRow) {
        for (const EntryPtr& e : *rows) model->refresh_row(e);
    } else {
        model->refresh_all();
    }
    save();
    _show_current();
    _update_drop_hint();
    update_close_bar();
    Q_EMIT changed();
}

// ---------------------------------------------------------------- card fee

void BelegePage::add_card_fee() {
    const EntryPtr receipt = _current_object().entry;
    if (!receipt || receipt->kind == QStringLiteral("fee")) return;
    // The fee is asked for in the company's base currency, even when the receipt itself is in
    // another one.
    const QString cur = base_currency_of(client);
    const std::optional<double> amount =
        ask_amount(this, belvaro::tr("Kartengebühr hinzufügen…"),
                   belvaro::tr("Gebühr in {cur} (ohne MWST):", {{"cur", cur}}), 0.0, 0.01, 100000.0, 2);
    // Cancelling gives no amount, and card_fee may give no entry; in both cases the month stays as
    // it was and nothing is saved.
    if (!amount) return;
    const EntryPtr fee = review::MonthReview::card_fee(*receipt, *amount, client);
    if (!fee) return;
    model->append_entry(fee);
    _after_bulk();
    // Selecting comes last, because the new entry needs its row in the table first.
    _select_entry(fee);
}

// ---------------------------------------------------------------- open receipts and closing bar

std::vector<EntryPtr> BelegePage::open_entries() const { return model->review().open_entries(client); }

size_t BelegePage::open_count() const { return model->review().open_count(client); }

void BelegePage::show_next_open(const EntryPtr& after) {
    if (!project) return;
    const EntryPtr target = model->review().next_open(after, client);
    if (!target) return;  // nothing open
    _select_entry(target);
    // Keyboard focus returns to the table, so the keys work on the receipt just selected, even
    // after a click on a button elsewhere.
    table->setFocus(Qt::OtherFocusReason);
}

// Chooses one state in a fixed order: still reading, receipts open, changed since closing, closed,
// ready. The first that applies wins, so a closed month with an open receipt shows the open count,
// not its closing date. Without a project or entries the bar is hidden and its old text left
// alone.
void BelegePage::update_close_bar() {
    if (!project || project->entries.empty()) {
        close_bar->hide();
        return;
    }
    close_bar->show();
    const size_t open = open_count();
    const bool busy = !model->pending().empty();
    // This depends on the open count alone, so the button can also show while receipts are still
    // being read.
    b_next_open->setVisible(open > 0);
    QString text, state;
    if (busy) {
        text = belvaro::tr("Belege werden noch gelesen …");
        state = QStringLiteral("busy");
    } else if (open > 0) {
        text = belvaro::tr("Noch {n} Beleg(e) zu prüfen, bevor der Monat abgeschlossen werden kann.",
                           {{"n", QString::number(open)}});
        state = QStringLiteral("open");
    } else if (project->changed_since_close()) {
        text = belvaro::tr("Seit dem Abschluss geändert – Ausgabe bitte neu erzeugen.");
        state = QStringLiteral("open");
    } else if (project->is_closed()) {
        // Only the first ten characters, the day, are used. Split at the hyphens and joined in
        // reverse, YYYY-MM-DD becomes DD.MM.YYYY.
        const QStringList parts = project->closed_at.left(10).split(QLatin1Char('-'));
        QStringList reversed(parts.rbegin(), parts.rend());
        text = belvaro::tr("✓ Monat abgeschlossen am {date}.", {{"date", reversed.join(QLatin1Char('.'))}});
        state = QStringLiteral("done");
    } else {
        text = belvaro::tr("✓ Alle Belege geprüft – bereit zum Abschluss.");
        state = QStringLiteral("ready");
    }
    close_label->setText(text);
    set_style_property(*close_bar, "state", state);
    // Qt doesn't apply style sheet rules that depend on a property again when it changes. The
    // label is restyled by hand, after the bar has its new state, so that rules reaching it
    // through the bar take effect.
    close_label->style()->unpolish(close_label);
    close_label->style()->polish(close_label);
    b_close->setText(state == QStringLiteral("done") ? belvaro::tr("Abschluss ansehen →")
                                                      : belvaro::tr("Monat abschliessen →"));
    // Closing waits until no receipt is pending; open receipts don't disable the button.
    b_close->setEnabled(!busy);
}

}  // namespace belvaro::ui
