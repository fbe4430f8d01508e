#pragma once
// Receipt entries and month projects: the records of a month's state file,
// their JSON form, safe saving, the content hash of a receipt file and the
// scan of an owner's other months for receipts already booked there.
#include "files.h"
#include "json_util.h"

#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace belvaro {

// A file (or JSON object) that cannot be taken as a month or an entry.
class LoadError : public std::runtime_error {
public:
    explicit LoadError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The state of a receipt entry, stored as its text. Unknown texts from a
// hand-edited file are kept as they are.
namespace Status {
inline constexpr QLatin1StringView OK{"ok"};
inline constexpr QLatin1StringView NEEDS_REVIEW{"review"};
inline constexpr QLatin1StringView OTHER_MONTH{"other_month"};
inline constexpr QLatin1StringView EXCLUDED{"excluded"};
inline constexpr QLatin1StringView DUPLICATE{"duplicate"};
inline constexpr QLatin1StringView CROSS_MONTH_DUPE{"cross_month_dupe"};
}  // namespace Status

// One amount with its VAT rate in per cent: a split of a receipt (amount in
// the entry's currency) or a booked part (amount in base currency, to the cent).
struct VatPart {
    double amount = 0.0;
    double rate = 0.0;
    bool operator==(const VatPart&) const = default;
};

struct SavedEntryForm;

// Values an entry derives from its fields, each kept beside the field value it
// came from: any write of that field shows as a different value there, and
// the next read derives afresh. Not stored, copied along (still matching its
// fields) and never part of an entry's equality. Read and filled on the
// thread that edits the entry.
class EntryDerived {
    friend struct ReceiptEntry;
    QString date_from;
    bool date_filled = false;
    std::optional<LocalTime> date;
    QString vendor_from;
    bool vendor_filled = false;
    QString vendor_lower;
    // The entry's bytes in the state file as last read or written, with the
    // field values they were made from.
    std::shared_ptr<SavedEntryForm> saved;

public:
    bool operator==(const EntryDerived&) const { return true; }
};

// One receipt of a month as the state file stores it. Field order is the key
// order of its JSON object.
struct ReceiptEntry {
    QString source_path;
    QString file_hash;
    QString source_filename;
    std::optional<QString> date_iso;  // null in JSON when absent
    QString vendor;
    double brutto = 0.0;
    double mwst_rate = 8.1;  // -1: several rates, listed in splits
    std::vector<VatPart> splits;
    QString category = QStringLiteral("Andere");
    QString account;
    QString currency;  // empty: the client's base currency
    double fx_rate = 1.0;
    QString vat_source;
    QString vat_note;
    bool fx_manual = false;
    QString kind;  // "fee" for a card fee
    QString linked_to;
    QString note;
    QString status = QString(Status::NEEDS_REVIEW);
    QStringList review_reasons;
    QStringList warnings;
    bool user_edited = false;
    QString raw_text;

    // Not stored: see EntryDerived.
    mutable EntryDerived derived;

    ReceiptEntry() = default;
    explicit ReceiptEntry(QString path) : source_path(std::move(path)) {}

    bool operator==(const ReceiptEntry&) const = default;

    // The receipt's date and time, read from date_iso ("%Y-%m-%d" or
    // "%Y-%m-%dT%H:%M[:%S[.f]]"); nullopt when absent or not readable.
    std::optional<LocalTime> date() const;
    // The vendor lower-cased, as the duplicate rule compares it.
    const QString& vendor_lower() const;
    // Writes date_iso: null, "YYYY-MM-DD" at midnight, else "YYYY-MM-DDTHH:MM".
    void set_date(const std::optional<LocalTime>& when);

    // The parts every output books: splits when there are any, else brutto at
    // max(mwst_rate, 0); each times fx_rate for a foreign currency, rounded to
    // the cent on its own. Never empty.
    std::vector<VatPart> booked_parts() const;
    // Sum of booked_parts, rounded to the cent.
    double booked_gross() const;

    // The entry's bytes in the state file (its JSON object as the month file
    // holds it) when its stored fields are still those they were made from,
    // else null.
    std::shared_ptr<SavedEntryForm> saved_form() const;
    // Remembers bytes `size` at `at` of `whole` as the form of the entry's
    // current fields.
    void keep_saved_form(const QByteArray& whole, qsizetype at, qsizetype size) const;

    ojson to_dict() const;
    // Throws LoadError for an unknown key, a missing source_path or a value of
    // the wrong type. The category passes through migrate_category.
    static ReceiptEntry from_dict(const ojson& d);
};

// The stored fields of a receipt entry, kept once: the key order of its JSON
// object, and how each field is read, written (as JSON and into the month
// file) and compared with the form last saved. Every one of those goes
// through this table.
namespace entry_fields {

// How a stored field is read, written and compared.
enum class Kind {
    text,           // a JSON string
    optional_text,  // a JSON string or null
    real,           // a JSON number, finite and within bounds
    truth,          // true or false
    texts,          // an array of strings
    splits,         // an array of [amount, rate] pairs
    category,       // a string, brought up to the current name on reading
};

template <Kind K> struct ValueOf;
template <> struct ValueOf<Kind::text> { using type = QString; };
template <> struct ValueOf<Kind::optional_text> { using type = std::optional<QString>; };
template <> struct ValueOf<Kind::real> { using type = double; };
template <> struct ValueOf<Kind::truth> { using type = bool; };
template <> struct ValueOf<Kind::texts> { using type = QStringList; };
template <> struct ValueOf<Kind::splits> { using type = std::vector<VatPart>; };
template <> struct ValueOf<Kind::category> { using type = QString; };

template <Kind K>
struct Field {
    static constexpr Kind kind = K;
    using Value = typename ValueOf<K>::type;
    const char* key;
    Value ReceiptEntry::*member;
};

// In stored order; every data member of ReceiptEntry but `derived`.
inline constexpr std::tuple all{
    Field<Kind::text>{"source_path", &ReceiptEntry::source_path},
    Field<Kind::text>{"file_hash", &ReceiptEntry::file_hash},
    Field<Kind::text>{"source_filename", &ReceiptEntry::source_filename},
    Field<Kind::optional_text>{"date_iso", &ReceiptEntry::date_iso},
    Field<Kind::text>{"vendor", &ReceiptEntry::vendor},
    Field<Kind::real>{"brutto", &ReceiptEntry::brutto},
    Field<Kind::real>{"mwst_rate", &ReceiptEntry::mwst_rate},
    Field<Kind::splits>{"splits", &ReceiptEntry::splits},
    Field<Kind::category>{"category", &ReceiptEntry::category},
    Field<Kind::text>{"account", &ReceiptEntry::account},
    Field<Kind::text>{"currency", &ReceiptEntry::currency},
    Field<Kind::real>{"fx_rate", &ReceiptEntry::fx_rate},
    Field<Kind::text>{"vat_source", &ReceiptEntry::vat_source},
    Field<Kind::text>{"vat_note", &ReceiptEntry::vat_note},
    Field<Kind::truth>{"fx_manual", &ReceiptEntry::fx_manual},
    Field<Kind::text>{"kind", &ReceiptEntry::kind},
    Field<Kind::text>{"linked_to", &ReceiptEntry::linked_to},
    Field<Kind::text>{"note", &ReceiptEntry::note},
    Field<Kind::text>{"status", &ReceiptEntry::status},
    Field<Kind::texts>{"review_reasons", &ReceiptEntry::review_reasons},
    Field<Kind::texts>{"warnings", &ReceiptEntry::warnings},
    Field<Kind::truth>{"user_edited", &ReceiptEntry::user_edited},
    Field<Kind::text>{"raw_text", &ReceiptEntry::raw_text},
};

inline constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(all)>>;

// Calls `f(field)` for every field in stored order.
template <typename F>
constexpr void for_each(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, all);
}
// True when `f(field)` is true for every field; stops at the first false.
template <typename F>
constexpr bool all_of(F&& f) {
    return std::apply([&](const auto&... field) { return (f(field) && ...); }, all);
}

}  // namespace entry_fields

using EntryPtr = std::shared_ptr<ReceiptEntry>;

// The vendor of the entry of a file that could not be read.
inline constexpr QLatin1StringView FAILED_READING{"(Fehler)"};
// True for the entry of a file that could not be read.
inline bool is_failed_reading(const ReceiptEntry& entry) { return entry.vendor == FAILED_READING; }

// Reads a receipt date text; nullopt when it does not parse.
std::optional<LocalTime> parse_receipt_date(const QString& text);
// The stored form of a receipt date.
QString format_receipt_date(const LocalTime& when);

inline const QString STATE_FILE_NAME = QStringLiteral(".spesen_projekt.json");
// A new version of a month that its save could not put in place of the state
// file is kept beside it as ".spesen_projekt.ungespeichert-<stamp>.json" ("-2",
// "-3", … for a taken name), never overwritten by a later save.
inline const QString KEPT_VERSION_PREFIX = QStringLiteral(".spesen_projekt.ungespeichert-");

// One accounting month of one client or employee.
struct Project {
    QString name;
    int year = 0;
    int month = 0;
    QString output_dir;  // the month folder holding the state file
    std::optional<QString> template_path;
    std::vector<EntryPtr> entries;
    QString created_at;
    QString updated_at;
    QString closed_at;

    // Not stored: path of the damaged file set aside when this month was
    // restored from its backup; the main window shows it once and empties it.
    QString load_warning;

    // Not stored: asked before every write; a non-empty answer refuses the
    // save with a WriteError carrying that reason (an archived owner).
    std::function<QString()> save_refusal;

    // Not stored: what the state file held when this month last read or
    // wrote it (null: neither has happened) and the month's serialised form
    // at that moment, kept as the receipts' saved forms. It tells an
    // unchanged month and a file changed elsewhere.
    struct SyncRecord;
    std::shared_ptr<const SyncRecord> synced;

    QString state_file() const;

    // Stamps updated_at with the local time (strictly after closed_at when the
    // month is closed) and writes the state file; a month unchanged since it
    // was last read or written (unchanged_since_sync) keeps its stamp. Throws
    // WriteError.
    void save();
    // Writes the state file as it is (created_at filled from updated_at when
    // empty). Throws WriteError.
    void save_without_touch();

    // Reads a state file; throws LoadError for anything it cannot take.
    static std::shared_ptr<Project> load(const QString& state_file);

    // The state file's bytes as save writes them: dump_json of the month's
    // JSON object, written out piece by piece without building that object.
    QByteArray to_json_bytes() const;
    // The same bytes handed to `sink` in consecutive chunks of about 1 MiB.
    using JsonSink = ByteSink;
    void write_json(const JsonSink& sink) const;
    // True when to_json_bytes() would give exactly `bytes` (compared chunk
    // by chunk, nothing of the size of the month allocated).
    bool serialises_as(const QByteArray& bytes) const;

    bool is_closed() const { return !closed_at.isEmpty(); }
    bool changed_since_close() const { return is_closed() && updated_at > closed_at; }
    std::pair<int, int> target_month_tuple() const { return {year, month}; }
    // First entry whose file_hash equals `file_hash`, else nullptr.
    EntryPtr find_by_hash(const QString& file_hash) const;

    // True when the month serialises as it did when last read or written,
    // but perhaps for its folder (output_dir): a month opened from a moved or
    // copied working folder has not changed.
    bool unchanged_since_sync() const;
    // True when the state file exists and holds bytes other than this month
    // last read or wrote (written elsewhere since).
    bool file_changed_elsewhere() const;
    // Before a write: when the state file holds bytes other than this month
    // last read or wrote, moves it aside as ".spesen_projekt.extern-<stamp>.json"
    // and returns that path; "" when there was nothing to set aside. Throws
    // WriteError when the file cannot be moved (nothing may then be written).
    QString set_aside_foreign_file() const;
};

using ProjectPtr = std::shared_ptr<Project>;

// The kept versions in the month folder `month_dir` that no earlier call has
// named, in the order they were kept, as paths in the platform's notation.
// Each one given is recorded as named, in the month folder's
// ".spesen_projekt.genannt.json" (the kept versions named so far that are
// still there) and for this process, so that it is named once: also for
// another window or a later run, and within this run should the record not
// be writable. Interface thread.
QStringList take_unnamed_kept_versions(const QString& month_dir);

// True when both paths name the same file or folder (resolved: symbolic
// links, "." and ".." taken out; a missing path compared by its clean
// absolute form).
bool same_path(const QString& a, const QString& b);
// The form same_path compares: links followed, else the clean absolute path.
QString resolved_path(const QString& path);

// SHA-256 of a file's bytes as 64 lower-case hex digits, read in 64 KiB
// chunks. Throws LoadError when the file cannot be opened or read.
QString file_sha256(const QString& path);

// Content hash -> month label of the ok receipts in the other month folders
// below `projects_root` (every sub-folder with a state file except
// `current_month_dir`). The label is the stored name, else the folder's name.
// Unreadable, damaged or wrongly shaped files are skipped. Reads only; safe
// on the reading thread.
using DupeMap = QHash<QString, QString>;
DupeMap find_cross_month_dupes(const QString& projects_root, const QString& current_month_dir);

}  // namespace belvaro
