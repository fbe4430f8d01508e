// The receipts page's detail pane: the current row shown in the form beside
// the preview, and the form's edits (through the table model, or for the
// exchange rate and the VAT split directly on the receipt).
#include "ui/belege_page.h"

#include "fx.h"
#include "i18n.h"
#include "money.h"
#include "processor.h"
#include "reader_process.h"
#include "review/reasons.h"
#include "report/booking.h"
#include "ui/pdf_view.h"
#include "ui/style.h"
#include "ui/text_fit.h"
#include "workspace/client.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>

#include <cmath>

namespace belvaro::ui {

namespace {

constexpr int SPLIT_ROWS = 4;

// A decimal number: optional sign, digits with at most one point, optional
// exponent, blanks around it; within the bounds of any amount.
std::optional<double> parse_rate_text(const QString& text) {
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !within_bounds(v)) return std::nullopt;
    return v;
}

QString cell_text(const QTableWidget* table, int row, int col) {
    const QTableWidgetItem* item = table->item(row, col);
    return item ? item->text().trimmed() : QString();
}

QString not_a_number() { return belvaro::tr("Keine gültige Zahl – nicht übernommen"); }

// True when `col` holds a figure an OCR doubt of `e` names.
bool confirms_doubt(const ReceiptEntry& e, int col) {
    for (const QString& reason : e.review_reasons) {
        const reasons::Figures doubt = reasons::read(reason).doubted;
        if ((col == COL_GROSS && doubt.gross) || (col == COL_DATE && doubt.date) ||
            (col == COL_CUR && doubt.currency))
            return true;
    }
    return false;
}

// Paints a split cell as usual, with a red frame when its text was refused.
class RefusalFrame : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(REFUSED_ROLE).toBool()) return;
        painter->save();
        painter->setPen(QPen(QColor(QString::fromLatin1(REFUSED)), 2));
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
};

// Marks the split cell at (row, col) as refused or takes the mark away,
// without taking the change for an edit.
void mark_cell(QTableWidget* table, int row, int col, bool refused, bool& loading) {
    QTableWidgetItem* item = table->item(row, col);
    if (!item || item->data(REFUSED_ROLE).toBool() == refused) return;
    const bool was = loading;
    loading = true;  // the item's change signal is no edit
    item->setData(REFUSED_ROLE, refused);
    item->setToolTip(refused ? not_a_number() : QString());
    loading = was;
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
    if (!focused || !details->isAncestorOf(focused)) return false;
    // Leaving the field commits it to the receipt the form shows, unless
    // its text is to be dropped.
    const bool was = _loading_details;
    if (!commit) _loading_details = true;
    table->setFocus(Qt::OtherFocusReason);
    _loading_details = was;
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

void BelegePage::hold_fields(bool same) {
    QWidget* content = details->widget();
    form_at_.reset();
    if (!same || !details->isVisible()) {
        notes_held_ = 0;
        d_notes->setMinimumHeight(0);
        content->setMinimumHeight(0);
        return;
    }
    // As the user sees it now: what the last fill laid out.
    const int notes = d_notes->isHidden() ? 0 : d_notes->height();
    notes_held_ = std::max(notes_held_, notes);
    notes_before_ = d_notes->isHidden() ? 0 : notes + content->layout()->spacing();
    form_at_ = form->y() - details->verticalScrollBar()->value();
}

void BelegePage::keep_fields_in_place() {
    if (!form_at_) return;
    QWidget* content = details->widget();
    d_notes->setMinimumHeight(notes_held_);
    const int notes =
        d_notes->isHidden() ? 0 : std::max(notes_held_, d_notes->heightForWidth(form->width())) + content->layout()->spacing();
    // Room below for the lines gained, so the pane can scroll by them.
    if (const int gain = notes - notes_before_; gain > 0) content->setMinimumHeight(content->height() + gain);
    // Laid out now, so the fields stand where they stood before the pane is painted.
    content->layout()->activate();
    QEvent relayout(QEvent::LayoutRequest);
    QApplication::sendEvent(details, &relayout);
    content->layout()->activate();
    QScrollBar* bar = details->verticalScrollBar();
    bar->setValue(std::max(0, form->y() - *form_at_));
}

void BelegePage::_fill_combo(QComboBox* combo, const ComboItems& items, const QString& current) {
    combo->clear();
    for (const ComboItem& item : items) combo->addItem(item.label, item.value);
    const int idx = combo->findData(current);
    if (idx == -1 && combo->isEditable())
        combo->setEditText(current);
    else
        combo->setCurrentIndex(std::max(0, idx));
}

void BelegePage::_show_current() {
    const RowObject current = _current_object();
    // Another receipt is read from the top of the form; the same one filled
    // again keeps the place the user scrolled to.
    const void* shown = current.entry ? static_cast<const void*>(current.entry.get())
                                    : static_cast<const void*>(current.pending.get());
    const bool same = shown != nullptr && shown == shown_row_;
    if (!same) details->verticalScrollBar()->setValue(0);
    shown_row_ = shown;
    hold_fields(same);
    _loading_details = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{_loading_details};

    for (int r = 0; r < SPLIT_ROWS; ++r)
        for (int c = 0; c < 2; ++c) splits->setItem(r, c, new QTableWidgetItem(QString()));
    for (QLineEdit* field : {f_date, f_gross, f_fx}) mark_refused(*field, QString());

    const EntryPtr& e = current.entry;
    form->setVisible(bool(e));
    status_row->setVisible(bool(e));
    b_fee->setVisible(bool(e));
    const bool show_splits = e && (!e->splits.empty() || e->mwst_rate < 0);
    splits->setVisible(show_splits);
    split_label->setVisible(show_splits);

    if (!current) {
        d_file->set_full_text(belvaro::tr("Kein Beleg ausgewählt"));
        d_status->setText(QString());
        d_status->setStyleSheet(QString());
        d_notes->setText(QString());
        d_notes->hide();
        return;
    }
    if (const PendingPtr& p = current.pending) {
        d_file->set_full_text(QFileInfo(p->path).fileName());
        d_status->setText(belvaro::tr(STATUS_TEXT.value(p->state)));
        d_status->setStyleSheet(QString());
        d_notes->setText(QString());
        d_notes->hide();
        preview->load(p->path);
        return;
    }

    if (e->kind == QStringLiteral("fee")) b_fee->hide();
    const QString base = client ? base_currency_of(client) : QStringLiteral("CHF");
    d_file->set_full_text(e->kind == QStringLiteral("fee")
                        ? belvaro::tr("Kartengebühr") + QStringLiteral(" · ") + e->linked_to
                        : e->source_filename);
    const auto [bg, fg] = status_colors(e->status);
    const auto text = STATUS_TEXT.find(e->status);
    d_status->setText(STATUS_ICON.value(e->status) + QLatin1Char(' ') +
                      (text == STATUS_TEXT.end() ? e->status : belvaro::tr(*text)));
    d_status->setStyleSheet(
        QStringLiteral("background:%1;color:%2;border-radius:9px;padding:2px 10px;font-weight:600").arg(bg, fg));

    QStringList notes;
    const QString dot = QStringLiteral(" \u00B7 ");
    if (!e->review_reasons.isEmpty())
        notes << belvaro::tr("Probleme") + QStringLiteral(": ") + e->review_reasons.join(dot);
    if (!e->warnings.isEmpty()) notes << belvaro::tr("Warnungen") + QStringLiteral(": ") + e->warnings.join(dot);
    d_notes->setText(notes.join(QLatin1Char('\n')));
    d_notes->setVisible(!notes.isEmpty() || notes_held_ > 0);
    keep_fields_in_place();

    const int row = model->row_of(e);
    const auto edit_text = [&](int col) { return model->data(model->index(row, col), Qt::EditRole).toString(); };
    f_date->setText(edit_text(COL_DATE));
    f_vendor->setText(e->vendor);
    f_gross->setText(edit_text(COL_GROSS));
    _fill_combo(f_cur, _currency_items(), e->currency.isEmpty() ? base : e->currency);
    _fill_combo(f_vat, _vat_items(), edit_text(COL_VAT));
    _fill_combo(f_cat, _category_items(), e->category);
    _fill_combo(f_acct, _account_items(), e->account);
    f_note->setText(e->note);

    const ClientPtr company = settings_company(client);
    const bool single = company && !company->single_account.isEmpty();
    f_acct->setVisible(!single);
    f_acct_label->setVisible(!single);

    const bool foreign = !e->currency.isEmpty();
    f_fx_label->setVisible(foreign);
    f_fx->setVisible(foreign);
    f_fx_result->setVisible(foreign);
    if (foreign) {
        f_fx_label->setText(belvaro::tr("Kurs: 1 {cur} =", {{"cur", e->currency}}));
        shown_fx_text_ = general_text(e->fx_rate);
        f_fx->setText(shown_fx_text_);
        f_fx_result->setText(base + QStringLiteral("  \u2192  ") + base + QLatin1Char(' ') +
                             report::money(e->booked_gross()));
    }

    for (int i = 0; i < std::min<int>(SPLIT_ROWS, int(e->splits.size())); ++i) {
        const VatPart& part = e->splits[size_t(i)];
        splits->item(i, 0)->setText(fixed_text_q(part.amount, 2));
        splits->item(i, 1)->setText(general_text(part.rate));
    }

    if (reader::reading_crashed(*e))
        preview->refuse(e->source_path, reader::crash_reason(*e));
    else
        preview->load(e->source_path);
}

void BelegePage::_commit(int col, const QString& value, bool typed) {
    if (_loading_details) return;
    const EntryPtr e = _current_object().entry;
    // Typed for the receipt the form shows, never for another.
    if (!e || e.get() != shown_row_) return;
    const QModelIndex index = model->index(model->row_of(e), col);
    // An unchanged value does nothing, unless the user typed or chose it
    // again for a figure whose OCR reading is in doubt: that confirms it.
    if (value == model->data(index, Qt::EditRole).toString() && !(typed && confirms_doubt(*e, col))) return;
    // Through the table's filter, which keeps the edited receipt in the table.
    if (proxy->setData(proxy->mapFromSource(index), value)) return;  // taken: the pane is filled anew
    if (col == COL_DATE) mark_refused(*f_date, belvaro::tr("Kein gültiges Datum (TT.MM.JJJJ) – nicht übernommen"));
    else if (col == COL_GROSS) mark_refused(*f_gross, not_a_number());
}

void BelegePage::decide(const ReceiptEntry& before, const EntryPtr& e, processor::EditedField field) {
    const processor::EditDecision decision = processor::decide_edit(
        before, *e, field, project ? std::optional(project->target_month_tuple()) : std::nullopt,
        project ? model->duplicate_candidates(*e) : std::vector<EntryPtr>{}, client);
    processor::apply_decision(*e, decision);
    proxy->hold(e.get());
    model->refresh_row(e);
    _on_edited(e);
    _on_decided(e, decision);
}

QStyledItemDelegate* refusal_frame_delegate(QObject* parent) { return new RefusalFrame(parent); }

void BelegePage::_on_fx_changed() {
    if (_loading_details) return;
    const EntryPtr e = _current_object().entry;
    if (!e || e->currency.isEmpty()) return;
    // Left as shown: nothing to take over (the shown text is rounded to six digits).
    if (f_fx->text() == shown_fx_text_) return;
    QString text = f_fx->text();
    text.replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char('\''));
    const auto rate = parse_rate_text(text);
    if (!rate) return mark_refused(*f_fx, not_a_number());
    if (*rate <= 0) return mark_refused(*f_fx, belvaro::tr("Der Kurs muss grösser als 0 sein – nicht übernommen"));
    if (std::abs(*rate - e->fx_rate) < 1e-9) return;
    const ReceiptEntry before = *e;
    e->fx_rate = *rate;
    e->fx_manual = true;
    e->user_edited = true;
    // A typed rate does not confirm the currency itself: an OCR doubt about it stays.
    e->review_reasons = reasons::without_currency_reasons(e->review_reasons, e->currency);
    if (const ClientPtr company = settings_company(client); company && company->fx_mode == FxMode::RECEIPT) {
        company->fx_rates.set(e->currency, *rate);
        save_settings_owner(client);
    }
    decide(before, e, processor::EditedField::Rate);
}

void BelegePage::_on_split_changed(QTableWidgetItem*) {
    if (_loading_details) return;
    const EntryPtr e = _current_object().entry;
    if (!e) return;
    std::vector<VatPart> parts;
    QStringList typed;
    bool refused = false;
    for (int r = 0; r < SPLIT_ROWS; ++r) {
        QString amount = cell_text(splits, r, 0), rate = cell_text(splits, r, 1);
        typed << amount << rate;
        // A row without amount or without rate is no split (perhaps one
        // still being typed).
        if (amount.isEmpty() || rate.isEmpty()) continue;
        const auto a = parse_rate_text(amount.replace(QLatin1Char(','), QLatin1Char('.')));
        const auto v = parse_rate_text(rate.replace(QLatin1Char(','), QLatin1Char('.')));
        mark_cell(splits, r, 0, !a, _loading_details);
        mark_cell(splits, r, 1, !v, _loading_details);
        if (!a || !v) {
            refused = true;
            continue;
        }
        parts.push_back({*a, *v});
    }
    if (refused) return;
    // The first cell of a new row: the receipt holds what it held.
    if (parts == e->splits) return;
    const ReceiptEntry before = *e;
    e->splits = parts;
    if (!parts.empty())
        e->mwst_rate = -1;
    else if (e->mwst_rate < 0)
        e->mwst_rate = 8.1;
    e->user_edited = true;
    decide(before, e, processor::EditedField::Gross);
    // The refill lists the stored splits from the top: every row goes back
    // where it was typed, a full one as stored, a half-typed one as typed.
    if (_current_object().entry != e || splits->isHidden()) return;
    _loading_details = true;
    size_t next = 0;
    for (int r = 0; r < SPLIT_ROWS; ++r) {
        const QString& amount = typed[r * 2];
        const QString& rate = typed[r * 2 + 1];
        const VatPart* part = !amount.isEmpty() && !rate.isEmpty() ? &parts[next++] : nullptr;
        splits->item(r, 0)->setText(part ? fixed_text_q(part->amount, 2) : amount);
        splits->item(r, 1)->setText(part ? general_text(part->rate) : rate);
    }
    _loading_details = false;
}

}  // namespace belvaro::ui
