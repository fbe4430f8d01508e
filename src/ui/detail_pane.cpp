/*
 * Builds the form beside the preview, fills it from the current row and turns what the user does
 * there into signals. show_row() writes the fields with loading_ set, which silences the change
 * handlers; afterwards a field that is left emits committed() or rate_left(), and a split cell
 * that changes emits splits_changed(). typed_rate() and typed_splits() then read the typed text
 * back and mark what they refuse. During a refill of the same receipt, hold_fields() measures the
 * layout before anything changes and keep_fields_in_place() scrolls by the difference. The status
 * buttons record their presses and clicks in clicks_, so that a quick second press does not hit
 * the next receipt.
 */
#include "ui/detail_pane.h"

#include "fx.h"
#include "i18n.h"
#include "money.h"
#include "report/booking.h"
#include "ui/receipt_table.h"
#include "ui/style.h"
#include "ui/text_fit.h"
#include "workspace/client.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace belvaro::ui {

namespace {

// typed_splits() stores two texts for each of these rows and put_back_splits() finds them again at
// r * 2 and r * 2 + 1, so both must loop over the same count. build() spells out the 4 rows and
// their height, and has to change together with this.
constexpr int SPLIT_ROWS = 4;

// A decimal number: optional sign, digits with at most one point, optional
// exponent, blanks around it; within the bounds of any amount.
std::optional<double> parse_rate_text(const QString& text) {
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    // 1e999 fits the pattern but overflows a double: ok is then false and the text is refused like
    // any other bad one.
    const double v = t.toDouble(&ok);
    if (!ok || !within_bounds(v)) return std::nullopt;
    return v;
}

QString cell_text(const QTableWidget* table, int row, int col) {
    // A table cell has no item until one is set, so a missing item reads as an empty text.
    const QTableWidgetItem* item = table->item(row, col);
    return item ? item->text().trimmed() : QString();
}

QString not_a_number() { return belvaro::tr("Keine gültige Zahl – nicht übernommen"); }

// Paints a split cell as usual, with a red frame when its text was refused.
class RefusalFrame : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // A cell that was never marked has no data under this role; the invalid variant reads as
        // false and no frame is drawn.
        if (!index.data(REFUSED_ROLE).toBool()) return;
        // The view paints its other cells with the same painter, so the red pen must not outlast
        // this one.
        painter->save();
        painter->setPen(QPen(QColor(QString::fromLatin1(REFUSED)), 2));
        // The pen is 2 wide and centred on the line, so the rectangle moves in by 1. In a cell 100
        // wide the side lines lie at 1 and 99 and cover 0 to 2 and 98 to 100, inside the cell.
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
};

// Marks the split cell at (row, col) as refused or takes the mark away,
// without taking the change for an edit.
void mark_cell(QTableWidget* table, int row, int col, bool refused, bool& loading) {
    QTableWidgetItem* item = table->item(row, col);
    // A cell already in the wanted state is left alone, so repeated reads of the table cause no
    // further change signals.
    if (!item || item->data(REFUSED_ROLE).toBool() == refused) return;
    // The old value is put back instead of false, because a caller may already be inside a fill.
    // Without the flag, setData() and setToolTip() would each emit splits_changed() from the
    // middle of typed_splits().
    const bool was = loading;
    loading = true;  // the item's change signal is no edit
    item->setData(REFUSED_ROLE, refused);
    item->setToolTip(refused ? not_a_number() : QString());
    loading = was;
}

QLabel* caption(const char* text) { return new QLabel(belvaro::tr(text)); }

// Selects the item whose data is `current`. When none matches, an editable combo shows the value
// as free text, while a fixed one falls back to its first row: max(0, -1) = 0.
void fill_combo(QComboBox* combo, const ComboItems& items, const QString& current) {
    combo->clear();
    for (const ComboItem& item : items) combo->addItem(item.label, item.value);
    const int idx = combo->findData(current);
    if (idx == -1 && combo->isEditable())
        combo->setEditText(current);
    else
        combo->setCurrentIndex(std::max(0, idx));
}

}  // namespace

// The parent owns the delegate. A view does not take ownership of the delegate set on it, which is
// why build() passes the table itself.
QStyledItemDelegate* refusal_frame_delegate(QObject* parent) { return new RefusalFrame(parent); }

// ---------------------------------------------------------------- building

DetailPane::DetailPane(QWidget* parent) : QScrollArea(parent) { build(); }

// findChildren() searches every level, so it also finds the line edit inside the currency combo.
// The lambdas in build() were connected with this pane as context object, which is what lets the
// disconnect match them.
DetailPane::~DetailPane() {
    // The fields go after this object is no longer a pane: a field that loses
    // the focus as it goes ("editingFinished") must reach no handler here.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

// Runs once, from the constructor, with loading_ still true from its initializer. Widgets are made
// without a parent and get one when their layout is installed or setWidget() takes the content.
void DetailPane::build() {
    setObjectName(QStringLiteral("BelegDetails"));
    // The content follows the size of the viewport but never goes below its minimum height.
    // keep_fields_in_place() uses that minimum to gain room for scrolling.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* content = new QFrame();
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(4, 8, 8, 8);
    v->setSpacing(8);

    auto* head = new QHBoxLayout();
    d_file = new ElidedLabel(belvaro::tr("Kein Beleg ausgewählt"));
    d_file->setObjectName(QStringLiteral("DetailTitle"));
    d_file->setStyleSheet(QStringLiteral("font-weight:600"));
    d_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    head->addWidget(d_file, 1);
    d_status = new QLabel();
    d_status->setObjectName(QStringLiteral("DetailStatus"));
    d_status->setTextFormat(Qt::PlainText);
    head->addWidget(d_status);
    v->addLayout(head);

    status_row = new QWidget();
    status_row->setObjectName(QStringLiteral("StatusButtons"));
    auto* sgrid = new QGridLayout(status_row);
    sgrid->setContentsMargins(0, 0, 0, 0);
    sgrid->setSpacing(6);
    struct StatusChoice {
        const char* symbol;
        const char* word;
        QString status;
    };
    // The order sets both the place in the grid and the index in status_buttons. The row is i / 2
    // and the column i % 2, so Ausschliessen with i = 2 stands at row 1, column 0.
    const StatusChoice buttons[] = {{"✓ ", "OK", QString(Status::OK)},
                                    {"⚠ ", "Prüfen", QString(Status::NEEDS_REVIEW)},
                                    {"✕ ", "Ausschliessen", QString(Status::EXCLUDED)},
                                    {"📅 ", "Anderer Monat", QString(Status::OTHER_MONTH)}};
    for (int i = 0; i < 4; ++i) {
        const StatusChoice& b = buttons[i];
        // The symbol is joined on after the translation, so the lookup key is the bare word.
        auto* button = new StatusButton(QString::fromUtf8(b.symbol) + belvaro::tr(b.word), *this);
        button->setObjectName(QStringLiteral("SetStatus_") + b.status);
        sgrid->addWidget(button, i / 2, i % 2);
        // Copied for the lambda, since the array goes away when build() returns. The signal fires
        // from inside status_click_by(), so a receiver called directly can still ask for
        // pressed_receipt().
        const QString st = b.status;
        connect(button, &QPushButton::clicked, this, [this, st] { Q_EMIT status_chosen(st); });
        status_buttons.push_back(button);
    }
    v->addWidget(status_row);

    d_notes = new QLabel();
    d_notes->setObjectName(QStringLiteral("DetailNotes"));
    // Review reasons and warnings are shown as they are; as rich text a "<" in them could be taken
    // for markup.
    d_notes->setTextFormat(Qt::PlainText);
    d_notes->setWordWrap(true);
    d_notes->setStyleSheet(QStringLiteral("color:#8A5300"));
    v->addWidget(d_notes);

    form = new QWidget();
    form->setObjectName(QStringLiteral("DetailForm"));
    auto* g = new QGridLayout(form);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);
    f_date = new QLineEdit();
    f_date->setObjectName(QStringLiteral("f_date"));
    f_date->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
    f_vendor = new QLineEdit();
    f_vendor->setObjectName(QStringLiteral("f_vendor"));
    f_gross = new QLineEdit();
    f_gross->setObjectName(QStringLiteral("f_gross"));
    f_cur = new QComboBox();
    f_cur->setObjectName(QStringLiteral("f_cur"));
    f_cur->setEditable(true);
    f_fx_label = new QLabel();
    f_fx_label->setObjectName(QStringLiteral("f_fx_label"));
    f_fx_label->setTextFormat(Qt::PlainText);
    f_fx = new QLineEdit();
    f_fx->setObjectName(QStringLiteral("f_fx"));
    f_fx_result = new QLabel();
    f_fx_result->setObjectName(QStringLiteral("f_fx_result"));
    f_fx_result->setTextFormat(Qt::PlainText);
    f_fx_result->setProperty("hint", true);
    // The drop-downs of the narrow form shorten a long text with "…" and
    // show it whole as their tooltip.
    f_vat = new ElidingComboBox();
    f_vat->setObjectName(QStringLiteral("f_vat"));
    f_cat = new ElidingComboBox();
    f_cat->setObjectName(QStringLiteral("f_cat"));
    f_acct_label = new QLabel(belvaro::tr("Konto"));
    f_acct = new ElidingComboBox();
    f_acct->setObjectName(QStringLiteral("f_acct"));
    f_note = new QLineEdit();
    f_note->setObjectName(QStringLiteral("f_note"));

    g->addWidget(caption("Datum"), 0, 0);
    g->addWidget(f_date, 0, 1, 1, 3);
    g->addWidget(caption("Vendor"), 1, 0);
    g->addWidget(f_vendor, 1, 1, 1, 3);
    g->addWidget(caption("Betrag"), 2, 0);
    g->addWidget(f_gross, 2, 1);
    g->addWidget(caption("Währung"), 2, 2);
    g->addWidget(f_cur, 2, 3);
    g->addWidget(f_fx_label, 3, 0);
    g->addWidget(f_fx, 3, 1);
    g->addWidget(f_fx_result, 3, 2, 1, 2);
    g->addWidget(caption("MWST"), 4, 0);
    g->addWidget(f_vat, 4, 1);
    g->addWidget(caption("Kategorie"), 4, 2);
    g->addWidget(f_cat, 4, 3);
    g->addWidget(f_acct_label, 5, 0);
    g->addWidget(f_acct, 5, 1, 1, 3);
    g->addWidget(caption("Notiz"), 6, 0);
    g->addWidget(f_note, 6, 1, 1, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    // A minimum of 60 lets the fields become narrower than their size hints ask for. The pane has
    // no horizontal scroll bar, so whatever does not fit in its width would be cut off.
    for (QWidget* w : std::initializer_list<QWidget*>{f_date, f_vendor, f_gross, f_cur, f_fx, f_vat, f_cat, f_acct, f_note})
        w->setMinimumWidth(60);
    v->addWidget(form);

    // loading_ is tested when the field reports, not when it is connected. A fill can hide a field
    // that has the focus, and the loss of focus would otherwise commit its text.
    const auto commit = [this](int col, const QString& value, bool typed, const char* where) {
        if (!loading_) Q_EMIT committed(col, value, typed, QString::fromUtf8(where));
    };
    auto commit_text = [this, commit](QLineEdit* field, int col, const char* where) {
        // editingFinished also comes when a field is left untouched. setText() resets
        // isModified(), so the flag is true only if the user typed since the last fill.
        connect(field, &QLineEdit::editingFinished, this,
                [=] { commit(col, field->text(), field->isModified(), where); });
    };
    auto commit_value = [this, commit](QComboBox* box, int col, const char* where) {
        // activated comes from a user's choice, not from setCurrentIndex(), so fill_combo()
        // triggers nothing here.
        connect(box, &QComboBox::activated, this, [=] { commit(col, box->currentData().toString(), false, where); });
    };
    commit_text(f_date, COL_DATE, "Datum");
    commit_text(f_vendor, COL_VENDOR, "Vendor");
    commit_text(f_gross, COL_GROSS, "Betrag");
    commit_text(f_note, COL_NOTE, "Notiz");
    // Currency needs two connections: a choice from the list arrives here, a typed code through
    // the line edit below. Both read currentText(), because a code that is not in the list has no
    // item data of its own.
    connect(f_cur, &QComboBox::activated, this, [this, commit] { commit(COL_CUR, f_cur->currentText(), true, "Währung"); });
    connect(f_cur->lineEdit(), &QLineEdit::editingFinished, this,
            [this, commit] { commit(COL_CUR, f_cur->currentText(), f_cur->lineEdit()->isModified(), "Währung"); });
    commit_value(f_vat, COL_VAT, "MWST");
    commit_value(f_cat, COL_CAT, "Kategorie");
    commit_value(f_acct, COL_ACCOUNT, "Konto");
    // The signal carries no value. The rate is fetched with typed_rate(), which can also find it
    // unchanged or refuse it.
    connect(f_fx, &QLineEdit::editingFinished, this, [this] {
        if (!loading_) Q_EMIT rate_left();
    });

    split_label = new QLabel(belvaro::tr("MWST-Aufteilung (bei mehreren Sätzen)"));
    split_label->setProperty("hint", true);
    v->addWidget(split_label);
    splits = new QTableWidget(4, 2);
    splits->setObjectName(QStringLiteral("splits_table"));
    splits->setHorizontalHeaderLabels({belvaro::tr("Betrag"), belvaro::tr("Satz %")});
    splits->verticalHeader()->hide();
    splits->horizontalHeader()->setStretchLastSection(true);
    splits->setColumnWidth(0, 130);
    splits->verticalHeader()->setMinimumSectionSize(28);
    splits->verticalHeader()->setDefaultSectionSize(28);
    for (int r = 0; r < 4; ++r) splits->setRowHeight(r, 28);
    // Four rows of 28 take 112, which leaves 34 for the header and the frame. The scroll bar is
    // off, so a further row would be cut off.
    splits->setFixedHeight(146);
    splits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    splits->setItemDelegate(refusal_frame_delegate(splits));
    // itemChanged also fires when the program sets a text or a mark, so each code path that writes
    // cells has to hold loading_ while it does.
    connect(splits, &QTableWidget::itemChanged, this, [this] {
        if (!loading_) Q_EMIT splits_changed();
    });
    v->addWidget(splits);

    b_fee = new QPushButton(QStringLiteral("+ ") + belvaro::tr("Kartengebühr hinzufügen…"));
    b_fee->setObjectName(QStringLiteral("AddCardFee"));
    connect(b_fee, &QPushButton::clicked, this, [this] { Q_EMIT card_fee_asked(); });
    v->addWidget(b_fee, 0, Qt::AlignLeft);
    v->addStretch(1);

    // Cleared only after the last connection, so nothing done while building counts as an edit.
    loading_ = false;
    setWidget(content);
}

// ---------------------------------------------------------------- filling

void DetailPane::hold_fields(bool same) {
    // Has to run before the fill touches the notes, because it reads the layout the user still
    // sees. An empty form_at_ tells keep_fields_in_place() that there is nothing to hold.
    QWidget* content = widget();
    form_at_.reset();
    // For another receipt, or a pane not on screen, the minimum heights are dropped; otherwise the
    // gap kept for the earlier notes would stay above the form.
    if (!same || !isVisible()) {
        notes_held_ = 0;
        d_notes->setMinimumHeight(0);
        content->setMinimumHeight(0);
        return;
    }
    // As the user sees it now: what the last fill laid out.
    const int notes = d_notes->isHidden() ? 0 : d_notes->height();
    // Only grows while the same receipt is shown: notes that were 40 high and shrink to 20 still
    // keep 40.
    notes_held_ = std::max(notes_held_, notes);
    notes_before_ = d_notes->isHidden() ? 0 : notes + content->layout()->spacing();
    // The place relative to the visible area, not the content: a form at y 120 with the pane
    // scrolled by 50 stands at 70.
    form_at_ = form->y() - verticalScrollBar()->value();
}

void DetailPane::keep_fields_in_place() {
    if (!form_at_) return;
    QWidget* content = widget();
    d_notes->setMinimumHeight(notes_held_);
    // The label still has its old geometry here, so its new height is worked out from its text at
    // the form's width, which is also the width of the notes.
    const int notes =
        d_notes->isHidden() ? 0 : std::max(notes_held_, d_notes->heightForWidth(form->width())) + content->layout()->spacing();
    // Room below for the lines gained, so the pane can scroll by them.
    if (const int gain = notes - notes_before_; gain > 0) content->setMinimumHeight(content->height() + gain);
    // Laid out now, so the fields stand where they stood before the pane is painted.
    content->layout()->activate();
    // Sent directly instead of waiting for the event loop, so that the scroll area resizes the
    // content and renews the bar's range now. Otherwise setValue() would be held to the old
    // maximum.
    QEvent relayout(QEvent::LayoutRequest);
    QApplication::sendEvent(this, &relayout);
    content->layout()->activate();
    QScrollBar* bar = verticalScrollBar();
    // In the same example the form moves from y 120 to 140, so the bar goes to 140 - 70 = 70 and
    // the form is again at 70 in the visible area.
    bar->setValue(std::max(0, form->y() - *form_at_));
}

void DetailPane::show_row(const RowObject& current, const EntriesModel& model,
                          const std::shared_ptr<PeriodOwner>& client) {
    // Another receipt is read from the top of the form; the same one filled
    // again keeps the place the user scrolled to.
    const void* shown = current.entry ? static_cast<const void*>(current.entry.get())
                                    : static_cast<const void*>(current.pending.get());
    // The addresses are only compared. With nothing chosen `shown` is null and never counts as the
    // same row, and a file whose entry has arrived counts as a new row.
    const bool same = shown != nullptr && shown == shown_row_;
    if (!same) verticalScrollBar()->setValue(0);
    shown_row_ = shown;
    hold_fields(same);
    loading_ = true;
    // Ends the fill on the early returns below too, and when something throws.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{loading_};

    // Fresh items take away old texts, marks and tooltips in one go; the table deletes the items
    // they replace. They also make sure that item() finds something in the loops that write the
    // splits.
    for (int r = 0; r < SPLIT_ROWS; ++r)
        for (int c = 0; c < 2; ++c) splits->setItem(r, c, new QTableWidgetItem(QString()));
    for (QLineEdit* field : {f_date, f_gross, f_fx}) mark_refused(*field, QString());

    const EntryPtr& e = current.entry;
    form->setVisible(bool(e));
    status_row->setVisible(bool(e));
    b_fee->setVisible(bool(e));
    // The table also appears for a negative rate without any parts, so that parts can be entered.
    const bool show_splits = e && (!e->splits.empty() || e->mwst_rate < 0);
    splits->setVisible(show_splits);
    split_label->setVisible(show_splits);

    // The form is hidden by now, so its fields can keep their old contents. Only the title, status
    // and notes outside it have to be emptied.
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
        return;
    }

    // From here on the code relies on `e` being set for a row that is neither empty nor pending. A
    // fee gets no button for adding another fee, and its title names linked_to instead of a file.
    if (e->kind == QStringLiteral("fee")) b_fee->hide();
    const QString base = client ? base_currency_of(client) : QStringLiteral("CHF");
    d_file->set_full_text(e->kind == QStringLiteral("fee")
                        ? belvaro::tr("Kartengebühr") + QStringLiteral(" · ") + e->linked_to
                        : e->source_filename);
    const auto [bg, fg] = status_colors(e->status);
    d_status->setText(status_label(e->status, QStringLiteral(" ")));
    d_status->setStyleSheet(
        QStringLiteral("background:%1;color:%2;border-radius:9px;padding:2px 10px;font-weight:600").arg(bg, fg));

    QStringList notes;
    const QString dot = QStringLiteral(" \u00B7 ");
    if (!e->review_reasons.isEmpty())
        notes << belvaro::tr("Probleme") + QStringLiteral(": ") + e->review_reasons.join(dot);
    if (!e->warnings.isEmpty()) notes << belvaro::tr("Warnungen") + QStringLiteral(": ") + e->warnings.join(dot);
    d_notes->setText(notes.join(QLatin1Char('\n')));
    // Notes that lost their lines stay visible while a height is held for them, since hiding the
    // label would pull the form up.
    d_notes->setVisible(!notes.isEmpty() || notes_held_ > 0);
    keep_fields_in_place();

    const int row = model.row_of(e);
    // Date, amount and VAT rate take the model's edit text, so the form shows them just as the
    // table's cell editor would.
    const auto edit_text = [&](int col) { return model.data(model.index(row, col), Qt::EditRole).toString(); };
    f_date->setText(edit_text(COL_DATE));
    f_vendor->setText(e->vendor);
    f_gross->setText(edit_text(COL_GROSS));
    // An empty currency means the base currency, so the combo shows that one. The rate row further
    // down appears only when a currency is set.
    fill_combo(f_cur, currency_items(), e->currency.isEmpty() ? base : e->currency);
    fill_combo(f_vat, vat_items(), edit_text(COL_VAT));
    fill_combo(f_cat, category_items(), e->category);
    fill_combo(f_acct, account_items(client), e->account);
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
        // Remembered so that typed_rate() can tell an untouched field from an edited one. A rate
        // of 0.93456789 is shown as 0.934568, and reading that back would change the stored rate.
        shown_fx_text_ = general_text(e->fx_rate);
        f_fx->setText(shown_fx_text_);
        // Label, field and result read as one line: "Kurs: 1 EUR =", then 0.95, then "CHF → CHF"
        // with the booked amount.
        f_fx_result->setText(base + QStringLiteral("  \u2192  ") + base + QLatin1Char(' ') +
                             report::money(e->booked_gross()));
    }

    // Stops at the table's last row. With two parts, rows 0 and 1 are filled and the others stay
    // empty from the clearing above.
    for (int i = 0; i < std::min<int>(SPLIT_ROWS, int(e->splits.size())); ++i) {
        const VatPart& part = e->splits[size_t(i)];
        splits->item(i, 0)->setText(fixed_text_q(part.amount, 2));
        splits->item(i, 1)->setText(general_text(part.rate));
    }
}

void DetailPane::without_edits(const std::function<void()>& fn) {
    // The earlier value comes back even if `fn` throws, and a call from within a fill does not end
    // that fill's silence.
    const bool was = loading_;
    loading_ = true;
    struct Back {
        bool& flag;
        bool was;
        ~Back() { flag = was; }
    } back{loading_, was};
    fn();
}

// ---------------------------------------------------------------- reading the fields

void DetailPane::refuse(int col) {
    if (col == COL_DATE) mark_refused(*f_date, belvaro::tr("Kein gültiges Datum (TT.MM.JJJJ) – nicht übernommen"));
    else if (col == COL_GROSS) mark_refused(*f_gross, not_a_number());
}

std::optional<double> DetailPane::typed_rate() {
    // Left as shown: nothing to take over (the shown text is rounded to six digits).
    if (f_fx->text() == shown_fx_text_) return std::nullopt;
    QString text = f_fx->text();
    // Accepts a decimal comma and Swiss thousands marks: 1'234,5 becomes 1234.5. A text with both
    // comma and point, such as 1,234.5, ends up with two points and is refused.
    text.replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char('\''));
    const auto rate = parse_rate_text(text);
    if (!rate) {
        mark_refused(*f_fx, not_a_number());
        return std::nullopt;
    }
    // The number pattern allows a sign and zero, so a rate needs this test of its own.
    if (*rate <= 0) {
        mark_refused(*f_fx, belvaro::tr("Der Kurs muss grösser als 0 sein – nicht übernommen"));
        return std::nullopt;
    }
    return rate;
}

std::optional<DetailPane::TypedSplits> DetailPane::typed_splits() {
    TypedSplits typed;
    bool refused = false;
    for (int r = 0; r < SPLIT_ROWS; ++r) {
        QString amount = cell_text(splits, r, 0), rate = cell_text(splits, r, 1);
        // Stored before the commas are replaced and for rows that are skipped too, so `cells` ends
        // with two texts for each row, as typed.
        typed.cells << amount << rate;
        // A row without amount or without rate is no split (perhaps one
        // still being typed).
        if (amount.isEmpty() || rate.isEmpty()) continue;
        const auto a = parse_rate_text(amount.replace(QLatin1Char(','), QLatin1Char('.')));
        const auto v = parse_rate_text(rate.replace(QLatin1Char(','), QLatin1Char('.')));
        // Called for good values as well, which takes the frame off a cell that has been
        // corrected.
        mark_cell(splits, r, 0, !a, loading_);
        mark_cell(splits, r, 1, !v, loading_);
        // Goes on to the next row instead of returning, so that one pass marks all refused cells.
        if (!a || !v) {
            refused = true;
            continue;
        }
        typed.parts.push_back({*a, *v});
    }
    if (refused) return std::nullopt;
    return typed;
}

void DetailPane::put_back_splits(const TypedSplits& typed) {
    if (splits->isHidden()) return;
    loading_ = true;
    size_t next = 0;
    for (int r = 0; r < SPLIT_ROWS; ++r) {
        const QString& amount = typed.cells[r * 2];
        const QString& rate = typed.cells[r * 2 + 1];
        // `parts` holds just the full rows, in order. If rows 0 and 2 are full and row 1 has only
        // an amount, row 0 takes parts[0], row 2 takes parts[1] and row 1 gets its own text back.
        // `typed` must therefore come unchanged from typed_splits().
        const VatPart* part = !amount.isEmpty() && !rate.isEmpty() ? &typed.parts[next++] : nullptr;
        splits->item(r, 0)->setText(part ? fixed_text_q(part->amount, 2) : amount);
        splits->item(r, 1)->setText(part ? general_text(part->rate) : rate);
    }
    loading_ = false;
}

// ---------------------------------------------------------------- status buttons

void DetailPane::click_acted(const EntryPtr& entry, const EntryPtr& shown) {
    // Called while status_click_by() runs the click, which then sees `acted` and records the time
    // and button. `shown` is kept as a bare address for comparison and keeps no receipt alive.
    clicks_.acted = true;
    clicks_.moved = shown != entry;
    clicks_.shown = shown.get();
}

StatusButton::StatusButton(const QString& text, DetailPane& pane) : QPushButton(text), pane_(pane) {}

void StatusButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A dropped press does not reach the base class, so the button never goes down and the
        // release that follows clicks nothing.
        if (pane_.status_press_dropped(this, event->timestamp())) {
            event->accept();
            return;
        }
        // Noted at the press, so a row change before the release does not redirect the click.
        pane_.clicks_.pressed = pane_.current();
    }
    QPushButton::mousePressEvent(event);
}

// The second press of a double-click is no click of its own.
void StatusButton::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void StatusButton::mouseReleaseEvent(QMouseEvent* event) {
    pane_.status_click_by(this, event->timestamp(), [&] { QPushButton::mouseReleaseEvent(event); });
}

void StatusButton::keyReleaseEvent(QKeyEvent* event) {
    // The space bar clicks a button as it is let go, for the receipt shown then.
    if (!event->isAutoRepeat()) pane_.clicks_.pressed = pane_.current();
    pane_.status_click_by(this, event->timestamp(), [&] { QPushButton::keyReleaseEvent(event); });
}

bool DetailPane::status_press_dropped(const QPushButton* button, quint64 at) const {
    const StatusClicks& clicks = clicks_;
    // `at` is set only by a click that changed a receipt, so without one before it no press is
    // dropped.
    if (!clicks.at || !within_double_click(*clicks.at, at)) return false;
    // Another row chosen since: the click is meant for it.
    if (current().get() != clicks.shown) return false;
    // If OK moved the pane from one receipt to the next, a quick press on any status button is
    // dropped. If the pane stayed, only the same button is blocked and a quick press on another
    // one goes through.
    return clicks.moved || button == clicks.button;
}

void DetailPane::status_click_by(const QPushButton* button, quint64 at, const std::function<void()>& click) {
    StatusClicks& clicks = clicks_;
    clicks.clicking = at;
    clicks.acted = false;
    // Clears the state even when the click throws; otherwise clicking() would stay true after the
    // event.
    const struct Clicked {
        StatusClicks& c;
        ~Clicked() {
            c.clicking.reset();
            c.pressed.reset();
        }
    } done{clicks};
    click();
    // A release off the button, or one for a receipt gone, clicked nothing.
    if (clicks.acted) {
        clicks.at = at;
        clicks.button = button;
    }
}

}  // namespace belvaro::ui
