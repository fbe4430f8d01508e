#pragma once
// The receipts table of a month: the status and column tables, the rows of
// files still being read, the table model over the month's own entry list
// and the item lists of the table's drop-downs (the filter and sort proxy
// stands in ui/belege_proxy.h).
#include "project.h"
#include "report/booking.h"
#include "review/month_review.h"
#include "ui/combo_delegate.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QMetaType>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace belvaro {
class PeriodOwner;
}  // namespace belvaro

namespace belvaro::ui {

// The two states of a file in the reading queue. They share the key space of
// the status tables (and of STATUS_COLORS) but never reach a receipt.
inline constexpr QLatin1StringView PENDING_WAITING{"pending_waiting"};
inline constexpr QLatin1StringView PENDING_READING{"pending_reading"};

// One stored receipt status or row state of the reading queue: its key, its
// sort rank, its symbol and its German text (shown through tr).
struct StatusInfo {
    QLatin1StringView key;
    int order;
    const char* symbol;
    const char* text;
};
// Every status and row state, the receipt statuses first in the order the
// status filter offers them.
inline constexpr std::array<StatusInfo, 8> STATUSES{{
    {Status::OK, 0, "\u2713", "OK"},
    {Status::NEEDS_REVIEW, 1, "\u26A0", "Prüfen"},
    {Status::OTHER_MONTH, 2, "\U0001F4C5", "Anderer Monat"},
    {Status::CROSS_MONTH_DUPE, 3, "\u203C", "Schon abgerechnet"},
    {Status::EXCLUDED, 5, "\u2715", "Ausgeschlossen"},
    {Status::DUPLICATE, 4, "\u2715", "Duplikat"},
    {PENDING_READING, 6, "\U0001F50D", "Wird gelesen\u2026"},
    {PENDING_WAITING, 7, "\u23F3", "Wartet"},
}};
// The receipt statuses of STATUSES (the row states left out).
inline constexpr size_t RECEIPT_STATUS_COUNT = 6;

// Per status value or row state, as STATUSES gives them: symbol, German text
// (shown through tr) and sort rank. A status missing from them has no
// symbol, shows its raw value and sorts with UNKNOWN_STATUS_ORDER.
extern const QHash<QString, QString> STATUS_ICON;
extern const QHash<QString, QString> STATUS_TEXT;
extern const QHash<QString, int> STATUS_ORDER;
inline constexpr int UNKNOWN_STATUS_ORDER = 9;

// Symbol, two blanks and the translated text of a status or row state.
QString status_label(const QString& status);
// The symbol, `gap` and the translated text of a status; the stored text
// itself for one STATUSES lacks.
QString status_label(const QString& status, const QString& gap);
// Every text the status column shows for a known status or a file being read.
QStringList status_cell_texts();

using report::MONTHS;
// The month label shown to people: "Dezember 2026" / "December 2026".
QString period_label(int year, int month);

enum Column { COL_STATUS, COL_DATE, COL_VENDOR, COL_GROSS, COL_CUR, COL_VAT, COL_CAT, COL_ACCOUNT, COL_NOTE };
// German header texts, shown through tr.
inline constexpr std::array<const char*, 9> COLUMNS{"Status", "Datum", "Vendor",    "Brutto", "Währung",
                                                    "MWST",   "Kategorie", "Konto", "Notiz"};
inline constexpr int COLUMN_COUNT = int(COLUMNS.size());
// Every column except the status column.
inline constexpr std::array<int, 8> EDITABLE{COL_DATE, COL_VENDOR, COL_GROSS, COL_CUR,
                                             COL_VAT,  COL_CAT,    COL_ACCOUNT, COL_NOTE};
bool is_editable_column(int column);

// A file queued for reading or being read. `project` is the month open when
// it was queued, `owner` that month's owner and `base_currency` the owner's
// base currency then (the reading thread reads nothing of the owner itself).
struct Pending {
    QString key;   // six-digit running number
    QString path;  // as the import found it
    QString state = PENDING_WAITING;
    ProjectPtr project;
    std::shared_ptr<PeriodOwner> owner;
    QString base_currency = QStringLiteral("CHF");

    Pending(QString key_, QString path_) : key(std::move(key_)), path(std::move(path_)) {}
};
using PendingPtr = std::shared_ptr<Pending>;

// The object behind a table row: a receipt, a pending file, or nothing.
struct RowObject {
    EntryPtr entry;
    PendingPtr pending;
    explicit operator bool() const { return entry || pending; }
};

// The sort key of a cell (under Qt::UserRole): a (rank, text) pair, a text
// or a number. Keys of one kind order among themselves (texts and pairs by
// character code); keys of different kinds by their text forms.
struct SortKey {
    enum Kind { Pair, Text, Number };
    Kind kind = Text;
    int rank = 0;
    QString text;
    double number = 0.0;

    static SortKey pair(int rank, const QString& text) { return {Pair, rank, text, 0.0}; }
    static SortKey of_text(const QString& text) { return {Text, 0, text, 0.0}; }
    static SortKey of_number(double v) { return {Number, 0, {}, v}; }

    // Pairs read "\uFFFF<rank>:<text>", so that in the text-form comparison
    // pending rows come after every receipt text in ascending order.
    QString text_form() const;
    bool operator<(const SortKey& other) const;
    bool operator==(const SortKey& other) const = default;
};

// Shows the review of a month (review::MonthReview) as a table: the month's
// list, the rules of an edit, the duplicate index and the warnings are the
// review's; the model turns its rows into texts, follows the receipts the
// review appends and removes, and repaints what the review says changed.
class EntriesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EntriesModel(std::shared_ptr<review::MonthReview> review = std::make_shared<review::MonthReview>());
    ~EntriesModel() override;

    // One model reset: the month (or none), its owner (or none), no pending
    // rows; the review is bound to them.
    void set_project(ProjectPtr project, std::shared_ptr<PeriodOwner> client);
    review::MonthReview& review() { return *review_; }
    // The bound month's entry list, to read; an empty list without a month.
    const std::vector<EntryPtr>& entries() const;
    const ProjectPtr& project() const { return project_; }
    const std::shared_ptr<PeriodOwner>& client() const { return client_; }
    const std::vector<PendingPtr>& pending() const { return pending_; }

    RowObject row_object(int row) const;
    // The sort key of a cell, as data() gives it under Qt::UserRole; nullopt
    // outside the table.
    std::optional<SortKey> sort_key(int row, int column) const;
    // The receipt of a row (null for a pending row or none), not shared.
    const ReceiptEntry* entry_at(int row) const;
    // First row holding that very object, -1 when absent.
    int row_of(const ReceiptEntry* entry) const;
    int row_of(const EntryPtr& entry) const { return row_of(entry.get()); }
    int row_of(const PendingPtr& pending) const;
    // Appends the receipt to the bound month through the review; its row
    // comes in above the first pending row. Only while a month is bound.
    void append_entry(EntryPtr entry);
    void add_pending(const std::vector<PendingPtr>& items);
    void remove_pending(const PendingPtr& pending);
    // Takes the receipts out of the bound month through the review.
    void remove_entries(const std::vector<EntryPtr>& entries);
    void refresh_row(const ReceiptEntry* entry);
    void refresh_row(const EntryPtr& entry) { refresh_row(entry.get()); }
    void refresh_row(const PendingPtr& pending);
    // Repaints every row; the month may have changed anywhere.
    void refresh_all();
    // Renews the warnings of the bound month (review::MonthReview::
    // renew_warnings) and repaints the rows whose warnings change.
    void renew_warnings();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // An edit of a receipt cell through review::MonthReview::edit; false
    // (receipt untouched, nothing emitted) when the text cannot be read. A
    // taken edit repaints the rows the review names and emits edited.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void edited(const belvaro::EntryPtr& entry);
    // After `edited`: what the edit decided (the receipt carries it already).
    void decided(const belvaro::EntryPtr& entry, const belvaro::review::EditDecision& decision);

private:
    QVariant pending_data(const Pending& p, int column, int role) const;
    QVariant entry_data(const ReceiptEntry& e, int column, int role) const;
    SortKey entry_sort_key(const ReceiptEntry& e, int column) const;
    static SortKey pending_sort_key(const Pending& p);
    QString display_text(const ReceiptEntry& e, int column) const;
    QString edit_text(const ReceiptEntry& e, int column) const;
    void emit_row_changed(int row);
    // row_of without filling the row map anew for an address it lacks.
    int known_row_of(const ReceiptEntry* entry) const;
    void forget_rows();

    ProjectPtr project_;
    // Row by entry (first occurrence), kept in step with the review's
    // appends and removals and checked at every use.
    mutable QHash<const ReceiptEntry*, int> rows_;
    mutable bool rows_valid_ = false;
    std::shared_ptr<review::MonthReview> review_;
    std::shared_ptr<PeriodOwner> client_;
    std::vector<PendingPtr> pending_;
};

// The items of the table's and the detail form's drop-downs, new at every
// call; their values are the model's edit texts of those columns.
ComboItems vat_items();
ComboItems currency_items();
ComboItems category_items();
// "(kein Konto)" with the empty value, then the chart of `owner` (an
// employee's is its company's).
ComboItems account_items(const std::shared_ptr<PeriodOwner>& owner);

// The receipt field a column edits; none for the status column.
std::optional<review::Field> field_of_column(int column);

// A VAT rate in shortest form without "%": 8.1, 0, 10.
QString rate_value_text(double rate);

}  // namespace belvaro::ui

Q_DECLARE_METATYPE(belvaro::ui::SortKey)
