/*
 * Presents a month's receipts, followed by the files still waiting to be read, as a Qt table
 * model. Receipts stay in the project's own list and the review changes that list, so the model
 * brackets the review's append and remove signals with Qt's row notifications; pending files are
 * held and announced by the model itself. Reads go from data() to separate texts for display,
 * editing and sorting. An edit goes through setData to the review, which decides it and names the
 * rows to repaint. Lookups from receipt to row use a cached map that is checked against the list
 * and rebuilt when it does not match.
 */
#include "ui/belege_model.h"

#include "app.h"
#include "config.h"
#include "fx.h"
#include "i18n.h"
#include "money.h"
#include "report/owner.h"
#include "ui/style.h"
#include "workspace/client.h"

#include <QColor>
#include <QFileInfo>

#include <algorithm>
#include <numeric>
#include <utility>

namespace belvaro::ui {

namespace {

// Builds one lookup table per property from STATUSES, so symbol, text and rank come from the same
// rows and a status added there reaches all three tables.
template <typename T, typename Of>
QHash<QString, T> status_column(Of of) {
    QHash<QString, T> out;
    for (const StatusInfo& s : STATUSES) out.insert(QString(s.key), of(s));
    return out;
}

}  // namespace

const QHash<QString, QString> STATUS_ICON =
    status_column<QString>([](const StatusInfo& s) { return QString::fromUtf8(s.symbol); });
const QHash<QString, QString> STATUS_TEXT =
    status_column<QString>([](const StatusInfo& s) { return QString::fromUtf8(s.text); });
const QHash<QString, int> STATUS_ORDER = status_column<int>([](const StatusInfo& s) { return s.order; });

namespace {

const QString DASH = QStringLiteral("\u2014");
const QColor FOREIGN_CURRENCY(QStringLiteral("#1A4F8A"));
// Marks the dash in the account column of a receipt whose status is OK but which has no account
// yet.
const QColor OK_WITHOUT_ACCOUNT(QStringLiteral("#B35C00"));

struct ColorPair {
    QColor background;
    QColor text;
};

// A receipt's stored status: white and black for a text that is no key.
ColorPair colors_for(const QString& status) {
    const auto [background, text] = status_colors(status);
    return {QColor(background), QColor(text)};
}

// A row state of the reading queue: always a key.
ColorPair pending_colors(const QString& state) {
    const StatusColor* c = find_status_color(state);
    return c ? ColorPair{QColor(QLatin1StringView(c->background)), QColor(QLatin1StringView(c->text))}
             : colors_for(state);
}

QString date_text(const ReceiptEntry& e) {
    const auto when = e.date();
    return when ? when->date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// An undated receipt gets "9999", which sorts after an ISO date such as "2026-01-31", so it comes
// last in ascending order.
QString date_key(const ReceiptEntry& e) {
    return e.date_iso && !e.date_iso->isEmpty() ? *e.date_iso : QStringLiteral("9999");
}

// Gives up to two lines, problems first and then warnings. The result is empty when the receipt
// has neither, which entry_data turns into no tooltip at all.
QString tooltip(const ReceiptEntry& e) {
    QStringList lines;
    const QString dot = QStringLiteral(" \u00B7 ");
    if (!e.review_reasons.isEmpty())
        lines << belvaro::tr("Probleme") + QStringLiteral(": ") + e.review_reasons.join(dot);
    if (!e.warnings.isEmpty()) lines << belvaro::tr("Warnungen") + QStringLiteral(": ") + e.warnings.join(dot);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// For a status missing from the tables the symbol is an empty string, so the label is just the gap
// followed by the raw, untranslated status.
QString status_label(const QString& status, const QString& gap) {
    const auto text = STATUS_TEXT.find(status);
    return STATUS_ICON.value(status) + gap + (text == STATUS_TEXT.end() ? status : belvaro::tr(*text));
}

QString status_label(const QString& status) { return status_label(status, QStringLiteral("  ")); }

namespace {
// Behind the status of a receipt that carries warnings.
const QString WARNING_MARK = QStringLiteral("  \u2022");
}  // namespace

// Lists each label with and without the warning mark, composed exactly as display_text composes a
// status cell. A change to one must be made in the other, or these texts no longer match what the
// cells show.
QStringList status_cell_texts() {
    QStringList out;
    for (const StatusInfo& s : STATUSES) out << status_label(s.key) << status_label(s.key) + WARNING_MARK;
    return out;
}

QString period_label(int year, int month) { return report::month_text(year, month); }

bool is_editable_column(int column) { return std::find(EDITABLE.begin(), EDITABLE.end(), column) != EDITABLE.end(); }

// Cuts exactly one character, the percent sign, so "8.1%" becomes "8.1". It depends on rate_text
// ending in that single sign with no blank before it.
QString rate_value_text(double rate) { return report::rate_text(rate).chopped(1); }

// The rank is written without padding, so pairs in this form keep their rank order only while
// ranks have one digit, as those of STATUSES and UNKNOWN_STATUS_ORDER do.
QString SortKey::text_form() const {
    switch (kind) {
    case Pair: return QChar(0xFFFF) + QString::number(rank) + QLatin1Char(':') + text;
    case Number: return float_repr_q(number);
    case Text: break;
    }
    return text;
}

bool SortKey::operator<(const SortKey& o) const {
    // Mixed kinds meet when receipts and pending rows share a column, for example a gross number
    // against a pending pair. The pair's form starts with U+FFFF, so the number's digits sort
    // before it.
    if (kind != o.kind) return text_form() < o.text_form();
    switch (kind) {
    case Pair: return rank != o.rank ? rank < o.rank : text < o.text;
    // Compared as numbers, because text would put "10.0" before "9.5".
    case Number: return number < o.number;
    case Text: break;
    }
    return text < o.text;
}

// ---------------------------------------------------------------------------

EntriesModel::EntriesModel(std::shared_ptr<review::MonthReview> review)
    : QAbstractTableModel(nullptr), review_(std::move(review)) {
    // The review changes the month's list; the rows follow. Receipt rows
    // stand in the list's order, above the pending rows.
    review::MonthReview* r = review_.get();
    // Qt requires the begin call before the list changes and the matching end call after it, hence
    // a pair of signals for each change. With `this` as context, the connections end with the
    // model even if the shared review lives on.
    connect(r, &review::MonthReview::receipt_about_to_be_appended, this,
            [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    connect(r, &review::MonthReview::receipt_appended, this, [this](int row) {
        const ReceiptEntry* entry = review_->entries()[size_t(row)].get();
        // An appended receipt stands last in the list, so no known row shifts and the map can grow
        // in place. An entry already in the map keeps its first row.
        if (rows_valid_ && !rows_.contains(entry)) rows_.insert(entry, row);
        endInsertRows();
    });
    connect(r, &review::MonthReview::receipt_about_to_be_removed, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(r, &review::MonthReview::receipt_removed, this, [this] {
        // A removal moves every later receipt up by one, so the whole map is dropped. This happens
        // before endRemoveRows, whose listeners may already ask for rows.
        forget_rows();
        endRemoveRows();
    });
}

EntriesModel::~EntriesModel() = default;

// Month, owner, pending rows, row map and the review's binding all change inside one reset, so
// views never read rows of the new month against state of the old one.
void EntriesModel::set_project(ProjectPtr project, std::shared_ptr<PeriodOwner> client) {
    beginResetModel();
    project_ = std::move(project);
    client_ = std::move(client);
    pending_.clear();
    forget_rows();
    review_->bind(project_, client_);
    endResetModel();
}

const std::vector<EntryPtr>& EntriesModel::entries() const { return review_->entries(); }

// Receipts take rows 0 to n-1 and pending files follow. With 3 receipts and 2 pending files, row 4
// is pending_[1] and row 5 gives an empty object.
RowObject EntriesModel::row_object(int row) const {
    const int n = project_ ? int(project_->entries.size()) : 0;
    if (row < 0) return {};
    if (row < n) return {project_->entries[size_t(row)], nullptr};
    if (row < n + int(pending_.size())) return {nullptr, pending_[size_t(row - n)]};
    return {};
}

const ReceiptEntry* EntriesModel::entry_at(int row) const {
    if (!project_ || row < 0 || size_t(row) >= project_->entries.size()) return nullptr;
    return project_->entries[size_t(row)].get();
}

// The flag has to fall together with the map: an empty map still marked valid would make
// known_row_of report every receipt as absent.
void EntriesModel::forget_rows() {
    rows_.clear();
    rows_valid_ = false;
}

// The address is only compared, never dereferenced. A cached row counts only if the list still
// holds the entry there; otherwise the map is rebuilt, so asking for an absent entry costs a pass
// over the whole list each time.
int EntriesModel::row_of(const ReceiptEntry* entry) const {
    if (!project_ || !entry) return -1;
    const auto& list = project_->entries;
    const auto holds = [&](int row) { return row >= 0 && size_t(row) < list.size() && list[size_t(row)].get() == entry; };
    if (rows_valid_) {
        const int row = rows_.value(entry, -1);
        if (holds(row)) return row;
    }
    // Not where the map says (or not in the list): the map anew.
    rows_.clear();
    rows_.reserve(qsizetype(list.size()));
    // From the end, so an entry listed twice keeps its first row.
    for (size_t i = list.size(); i-- > 0;) rows_.insert(list[i].get(), int(i));
    rows_valid_ = true;
    const int row = rows_.value(entry, -1);
    return holds(row) ? row : -1;
}

int EntriesModel::row_of(const PendingPtr& pending) const {
    const int n = project_ ? int(project_->entries.size()) : 0;
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i] == pending) return n + int(i);
    return -1;
}

void EntriesModel::append_entry(EntryPtr entry) { review_->append(entry); }

void EntriesModel::add_pending(const std::vector<PendingPtr>& items) {
    // With no items the last row would lie before the first, a range beginInsertRows does not
    // accept.
    if (items.empty()) return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + int(items.size()) - 1);
    pending_.insert(pending_.end(), items.begin(), items.end());
    endInsertRows();
}

void EntriesModel::remove_pending(const PendingPtr& pending) {
    const int row = row_of(pending);
    if (row < 0) return;
    beginRemoveRows(QModelIndex(), row, row);
    // Turns the table row back into an index of pending_: with 3 receipts, row 4 erases element 1.
    pending_.erase(pending_.begin() + (row - int(project_ ? project_->entries.size() : 0)));
    endRemoveRows();
}

void EntriesModel::remove_entries(const std::vector<EntryPtr>& entries) { review_->remove(entries); }

// Trusts a valid map when it lacks the address and answers -1 without a rebuild, which suits
// renew_warnings asking about many entries. That holds only while the append and remove handlers
// keep the map complete. A row that no longer matches still goes to row_of. Needs a bound month,
// which renew_warnings checks first.
int EntriesModel::known_row_of(const ReceiptEntry* entry) const {
    const int row = rows_valid_ ? rows_.value(entry, -1) : row_of(entry);
    const auto& list = project_->entries;
    if (row >= 0 && (size_t(row) >= list.size() || list[size_t(row)].get() != entry)) return row_of(entry);
    return row;
}

void EntriesModel::renew_warnings() {
    if (!project_) return;
    const auto renewed = review_->renew_warnings([this](const ReceiptEntry* e) { return known_row_of(e); });
    for (const review::MonthReview::Renewed& r : renewed) emit_row_changed(r.position);
}

void EntriesModel::emit_row_changed(int row) {
    // Negative rows are skipped, so callers can pass the result of row_of directly. One signal
    // covers the full row, since an edit can change status, colours and tooltip beyond the edited
    // cell.
    if (row >= 0) Q_EMIT dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

void EntriesModel::refresh_row(const ReceiptEntry* entry) { emit_row_changed(row_of(entry)); }
void EntriesModel::refresh_row(const PendingPtr& pending) { emit_row_changed(row_of(pending)); }

void EntriesModel::refresh_all() {
    const int rows = rowCount();
    if (rows > 0) Q_EMIT dataChanged(index(0, 0), index(rows - 1, COLUMN_COUNT - 1));
}

QModelIndex EntriesModel::index(int row, int column, const QModelIndex& parent) const {
    // The table's own bounds, without the virtual calls of the general check.
    if (parent.isValid() || column < 0 || column >= COLUMN_COUNT || row < 0 || row >= EntriesModel::rowCount())
        return {};
    return createIndex(row, column);
}

int EntriesModel::rowCount(const QModelIndex& parent) const {
    // A valid parent has no children: the table is flat, and Qt would otherwise take the cells for
    // tree nodes.
    if (parent.isValid()) return 0;
    return (project_ ? int(project_->entries.size()) : 0) + int(pending_.size());
}

int EntriesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant EntriesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= COLUMN_COUNT)
        return {};
    return belvaro::tr(COLUMNS[size_t(section)]);
}

Qt::ItemFlags EntriesModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Pending rows have no entry, so none of their cells can be edited.
    if (entry_at(index.row()) && is_editable_column(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

QVariant EntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() < 0 || index.column() >= COLUMN_COUNT) return {};
    if (const ReceiptEntry* entry = entry_at(index.row())) return entry_data(*entry, index.column(), role);
    if (const PendingPtr pending = row_object(index.row()).pending) return pending_data(*pending, index.column(), role);
    return {};
}

QVariant EntriesModel::pending_data(const Pending& p, int column, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        if (column == COL_STATUS) return status_label(p.state);
        if (column == COL_VENDOR) return QFileInfo(p.path).fileName();
        return QString();
    // A pending row is coloured across all columns, while entry_data gives a background to the
    // status cell alone.
    case Qt::BackgroundRole: return pending_colors(p.state).background;
    case Qt::ForegroundRole: return pending_colors(p.state).text;
    case Qt::UserRole: return QVariant::fromValue(pending_sort_key(p));
    default: return {};
    }
}

// The same key serves every column, so pending files keep their order whichever column is sorted.
// Files being read (rank 6) precede waiting ones (rank 7), and the fixed-width running number
// orders those within a state.
SortKey EntriesModel::pending_sort_key(const Pending& p) {
    return SortKey::pair(STATUS_ORDER.value(p.state, UNKNOWN_STATUS_ORDER), p.key);
}

SortKey EntriesModel::entry_sort_key(const ReceiptEntry& e, int column) const {
    switch (column) {
    // Receipts of equal status are ordered by date. An unknown status ranks 9 and so lands even
    // after the pending rows in this column.
    case COL_STATUS: return SortKey::pair(STATUS_ORDER.value(e.status, UNKNOWN_STATUS_ORDER), date_key(e));
    case COL_DATE: return SortKey::of_text(date_key(e));
    case COL_GROSS: return SortKey::of_number(e.brutto);
    // Lower case makes the order ignore capitals, since the comparison itself goes by character
    // code.
    default: return SortKey::of_text(display_text(e, column).toLower());
    }
}

std::optional<SortKey> EntriesModel::sort_key(int row, int column) const {
    if (column < 0 || column >= COLUMN_COUNT) return std::nullopt;
    if (const ReceiptEntry* entry = entry_at(row)) return entry_sort_key(*entry, column);
    if (const PendingPtr pending = row_object(row).pending) return pending_sort_key(*pending);
    return std::nullopt;
}

QString EntriesModel::display_text(const ReceiptEntry& e, int column) const {
    switch (column) {
    case COL_STATUS: {
        QString s = status_label(e.status);
        if (!e.warnings.isEmpty()) s += WARNING_MARK;
        return s;
    }
    case COL_DATE: {
        const QString d = date_text(e);
        return d.isEmpty() ? DASH : d;
    }
    case COL_VENDOR: return e.vendor;
    case COL_GROSS: return e.brutto > 0 ? report::money(e.brutto) : DASH;
    // An empty currency stands for the owner's base currency, so that code is shown; entry_data
    // colours only a currency that is set on the receipt.
    case COL_CUR: return e.currency.isEmpty() ? base_currency_of(client_) : e.currency;
    case COL_VAT:
        // Splits take precedence over the single rate. A negative rate means none is set, while 0
        // is a real rate and is shown.
        if (!e.splits.empty()) return QStringLiteral("split");
        return e.mwst_rate >= 0 ? report::rate_text(e.mwst_rate) : DASH;
    case COL_CAT: return e.category;
    case COL_ACCOUNT: return e.account.isEmpty() ? DASH : report::Owner(client_).account_label(e.account);
    case COL_NOTE: return e.note;
    default: return {};
    }
}

// These texts must equal the values of the drop-down items, such as "8.1" or "split" for VAT and
// an empty text for no account. BelegePage::_commit also compares against them to tell an
// unchanged value.
QString EntriesModel::edit_text(const ReceiptEntry& e, int column) const {
    switch (column) {
    case COL_DATE: return date_text(e);
    // Any gross but 0 edits as its number, so opening and leaving the cell of
    // a credit note keeps its amount.
    case COL_GROSS: return e.brutto != 0 ? fixed_text_q(e.brutto, 2) : QString();
    case COL_VAT:
        if (!e.splits.empty()) return QStringLiteral("split");
        return e.mwst_rate >= 0 ? rate_value_text(e.mwst_rate) : QString();
    case COL_ACCOUNT: return e.account;
    default: return display_text(e, column);
    }
}

QVariant EntriesModel::entry_data(const ReceiptEntry& e, int column, int role) const {
    switch (role) {
    case Qt::DisplayRole: return display_text(e, column);
    case Qt::EditRole: return edit_text(e, column);
    case Qt::TextAlignmentRole:
        if (column == COL_GROSS) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column == COL_VAT || column == COL_CUR) return int(Qt::AlignCenter);
        return {};
    case Qt::BackgroundRole:
        if (column == COL_STATUS) return colors_for(e.status).background;
        return {};
    case Qt::ForegroundRole:
        if (column == COL_CUR && !e.currency.isEmpty()) return FOREIGN_CURRENCY;
        if (column == COL_STATUS) return colors_for(e.status).text;
        if (column == COL_ACCOUNT && e.account.isEmpty() && e.status == Status::OK) return OK_WITHOUT_ACCOUNT;
        return {};
    case Qt::ToolTipRole: {
        const QString tip = tooltip(e);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::UserRole: return QVariant::fromValue(entry_sort_key(e, column));
    default: return {};
    }
}

// The shared pointer keeps the receipt alive while signal handlers run. Pending rows and the
// status column are refused here, before the review is asked.
bool EntriesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    const EntryPtr entry = row_object(index.row()).entry;
    const std::optional<review::Field> field = field_of_column(index.column());
    if (!entry || !field) return false;
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    const std::optional<review::Edit> edit = review_->edit(entry, *field, text);
    if (!edit) return false;
    // Rows are repainted before the signals go out. The review may name receipts other than the
    // edited one, and one that is no longer listed gives -1 and is skipped.
    for (const EntryPtr& changed : edit->repaint) emit_row_changed(row_of(changed));
    Q_EMIT edited(entry);
    Q_EMIT decided(entry, edit->decision);
    // The edit stands (and the month's autosave keeps the account); the
    // company file that could not be written is reported once.
    if (edit->save_failure) report_unhandled_error(edit->save_failure, QStringLiteral("Konto lernen"));
    return true;
}

// The status column has no field, so it cannot be edited even by a direct setData call. A new
// editable column needs an entry both here and in EDITABLE.
std::optional<review::Field> field_of_column(int column) {
    switch (column) {
    case COL_DATE: return review::Field::Date;
    case COL_VENDOR: return review::Field::Vendor;
    case COL_GROSS: return review::Field::Gross;
    case COL_CUR: return review::Field::Currency;
    case COL_VAT: return review::Field::Vat;
    case COL_CAT: return review::Field::Category;
    case COL_ACCOUNT: return review::Field::Account;
    case COL_NOTE: return review::Field::Note;
    default: return std::nullopt;
    }
}

// ---------------------------------------------------------------------------

ComboItems vat_items() {
    ComboItems items;
    // The label carries the percent sign and the value does not: "8.1%" is shown and "8.1" is
    // handed to the edit.
    for (double rate : get_config().mwst_rates) items.push_back({report::rate_text(rate), rate_value_text(rate)});
    items.push_back({QStringLiteral("split"), QStringLiteral("split")});
    return items;
}

ComboItems currency_items() {
    ComboItems items;
    for (const QString& code : get_config().currencies) items.push_back({code, code});
    return items;
}

ComboItems category_items() {
    ComboItems items;
    for (const QString& name : get_config().categories) items.push_back({name, name});
    return items;
}

ComboItems account_items(const std::shared_ptr<PeriodOwner>& owner) {
    ComboItems items{{belvaro::tr("(kein Konto)"), QString()}};
    // Without a company the list holds only the "no account" item, whose empty value clears the
    // account when it is chosen.
    const ClientPtr company = settings_company(owner);
    if (company)
        for (const Account& a : company->accounts) items.push_back({a.label(), a.number});
    return items;
}

}  // namespace belvaro::ui
