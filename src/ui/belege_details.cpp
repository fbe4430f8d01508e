// The receipts page and its detail pane: the current row shown in the pane
// and the preview, and the pane's edits taken to the month (through the table
// model, or for the exchange rate and the VAT split through the review).
#include "ui/belege_page.h"

#include "reader_process.h"
#include "reasons.h"
#include "ui/pdf_view.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>

namespace belvaro::ui {

namespace {

// True when `col` holds a figure an OCR doubt of `e` names.
bool confirms_doubt(const ReceiptEntry& e, int col) {
    const std::optional<review::Field> field = field_of_column(col);
    return field && review::confirms_doubt(e, *field);
}

}  // namespace

void BelegePage::_select_entry(const EntryPtr& entry) {
    const int row = model->row_of(entry);
    if (row < 0) return;
    bool hidden = false;
    table->choose([&] {
        const QModelIndex at = proxy->mapFromSource(model->index(row, 0));
        hidden = !at.isValid();
        if (hidden) {
            table->selectionModel()->clear();
            table->setCurrentIndex(QModelIndex());
        } else {
            table->selectionModel()->setCurrentIndex(at,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    });
    if (hidden)
        _show_current();
    else
        table->scrollTo(table->currentIndex());
}

bool BelegePage::_focus_table_from_pane(bool commit) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !pane->isAncestorOf(focused)) return false;
    // Leaving the field commits it to the receipt the form shows, unless
    // its text is to be dropped.
    if (commit)
        table->setFocus(Qt::OtherFocusReason);
    else
        pane->without_edits([&] { table->setFocus(Qt::OtherFocusReason); });
    table->hold_typing();
    return true;
}

void BelegePage::_take_out(const EntryPtr& entry, TablePlace place) {
    const bool from_pane = _focus_table_from_pane(true);
    const bool was_current = _current_object().entry == entry;
    const int source = model->row_of(entry);
    if (source < 0) return;
    const int row = place.row >= 0 ? place.row : proxy->mapFromSource(model->index(source, 0)).row();
    QScrollBar* bar = table->verticalScrollBar();
    const int scroll = place.scroll >= 0 ? place.scroll : bar->value();
    const int column = std::max(0, table->currentIndex().column());
    // Held no longer: the rows stand as the filter has them.
    proxy->release();
    model->remove_entries({entry});
    preview->clear();
    if (was_current) {
        const int rows = proxy->rowCount();
        table->choose([&] {
            if (rows == 0 || row < 0) {
                table->selectionModel()->clear();
                table->setCurrentIndex(QModelIndex());
                return;
            }
            table->selectionModel()->setCurrentIndex(proxy->index(std::min(row, rows - 1), column),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        });
    }
    // Where the user saw the rows: the row that took the receipt's place
    // stands under the pointer (at the end of the list the rows above move
    // down instead, the range being shorter by a row).
    bar->setValue(scroll);
    if (table->currentIndex().isValid()) table->scrollTo(table->currentIndex());
    _after_bulk();
    // Keys typed for the receipt that left reach no other.
    if (from_pane) table->setFocus(Qt::OtherFocusReason);
    if (from_pane || table->hasFocus()) table->hold_typing();
}

void BelegePage::_show_current() {
    const RowObject current = _current_object();
    pane->show_row(current, *model, client);
    if (const PendingPtr& p = current.pending) {
        preview->load(p->path);
    } else if (const EntryPtr& e = current.entry) {
        if (reader::reading_crashed(*e))
            preview->refuse(e->source_path, reader::crash_reason(*e));
        else
            preview->load(e->source_path);
    }
}

void BelegePage::_commit(int col, const QString& value, bool typed) {
    const EntryPtr e = _current_object().entry;
    // Typed for the receipt the form shows, never for another.
    if (!e || !pane->shows(e.get())) return;
    const QModelIndex index = model->index(model->row_of(e), col);
    // An unchanged value does nothing, unless the user typed or chose it
    // again for a figure whose OCR reading is in doubt: that confirms it.
    if (value == model->data(index, Qt::EditRole).toString() && !(typed && confirms_doubt(*e, col))) return;
    // Through the table's filter, which keeps the edited receipt in the table.
    if (proxy->setData(proxy->mapFromSource(index), value)) return;  // taken: the pane is filled anew
    pane->refuse(col);
}

void BelegePage::show_decision(const EntryPtr& e, const review::EditDecision& decision) {
    proxy->hold(e.get());
    model->refresh_row(e);
    _on_edited(e);
    _on_decided(e, decision);
}

void BelegePage::_on_fx_changed() {
    const EntryPtr e = _current_object().entry;
    if (!e || e->currency.isEmpty()) return;
    const std::optional<double> rate = pane->typed_rate();
    if (!rate) return;
    const std::optional<review::MonthReview::Rate> taken = model->review().set_rate(e, *rate, client);
    if (!taken) return;
    // The company file could not be written: reported, the rate not decided on.
    if (taken->save_failure) std::rethrow_exception(taken->save_failure);
    show_decision(e, *taken->decision);
}

void BelegePage::_on_split_changed() {
    const EntryPtr e = _current_object().entry;
    if (!e) return;
    const std::optional<DetailPane::TypedSplits> typed = pane->typed_splits();
    if (!typed) return;
    // The first cell of a new row: the receipt holds what it held.
    const std::optional<review::EditDecision> decision = model->review().set_splits(e, typed->parts, client);
    if (!decision) return;
    show_decision(e, *decision);
    // The refill lists the stored splits from the top: every row goes back
    // where it was typed, a full one as stored, a half-typed one as typed.
    if (_current_object().entry != e) return;
    pane->put_back_splits(*typed);
}

}  // namespace belvaro::ui
