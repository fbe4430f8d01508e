/*
 * Implements a single receipt: its cached derived values, its saved JSON bytes, its booked amounts
 * and its conversion to and from JSON. One table, entry_fields, drives comparing, writing and
 * reading, and compile-time checks hold that table to the struct. Derived values are never
 * invalidated by setters; each is kept beside the text or fields it came from and is compared with
 * them on use. Reading is strict: unknown keys and values of the wrong type throw LoadError, while
 * absent fields keep their defaults, except for the required source path.
 */
#include "project.h"
#include "project/internal.h"

#include "config.h"
#include "errors.h"
#include "files.h"
#include "money.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace belvaro {

using namespace project_detail;

namespace {
// True when `cached` still holds the value of `field`: the same shared text
// at once, else compared (and then shared, so the next check is the quick one).
bool still_matches(QString& cached, const QString& field) {
    // Copies of a QString share one buffer, so equal address and length prove equal text without
    // looking at the characters.
    if (cached.constData() == field.constData() && cached.size() == field.size()) return true;
    if (cached != field) return false;
    cached = field;
    return true;
}
}  // namespace

// Although const, this fills `derived`, so calls on the same entry write to shared state.
std::optional<LocalTime> ReceiptEntry::date() const {
    if (!date_iso) return std::nullopt;
    // Text that does not parse is cached as nullopt like any other result; date_filled, not the
    // presence of a date, tells whether the work was done.
    if (!derived.date_filled || !still_matches(derived.date_from, *date_iso)) {
        derived.date = parse_receipt_date(*date_iso);
        derived.date_from = *date_iso;
        derived.date_filled = true;
    }
    return derived.date;
}

// The reference points into the cache. A later call made after the vendor has changed rewrites the
// text behind it, so copy the result if it must outlast such a change.
const QString& ReceiptEntry::vendor_lower() const {
    if (!derived.vendor_filled || !still_matches(derived.vendor_from, vendor)) {
        derived.vendor_lower = vendor.toLower();
        derived.vendor_from = vendor;
        derived.vendor_filled = true;
    }
    return derived.vendor_lower;
}

// No date and an invalid date both clear the field. The cached date needs no reset, because date()
// compares its source text with date_iso.
void ReceiptEntry::set_date(const std::optional<LocalTime>& when) {
    if (!when || !when->date.isValid())
        date_iso.reset();
    else
        date_iso = format_receipt_date(*when);
}

namespace {

// Field comparisons that are quick when the value is still the one kept: a
// kept text or list shares its data with the entry's, so any write to the
// entry's value detaches it and shows as a different address. A value
// written back unchanged compares equal by content.
bool same_text(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
bool same_texts(const QStringList& a, const QStringList& b) {
    // The sizes must agree before the loop below indexes both lists with one counter.
    if (a.size() != b.size()) return false;
    if (a.constData() == b.constData()) return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same_text(a[i], b[i])) return false;
    return true;
}
// By bits: 0.0 and -0.0 are equal numbers, but written differently.
bool same_number(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// One overload for each value type in the field table; same_fields picks among them by the type of
// the member, so a field of a new type needs its own overload here.
bool same_value(const QString& a, const QString& b) { return same_text(a, b); }
// An absent text and an empty one differ, as they do in JSON, where one is null and the other "".
bool same_value(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a.has_value() == b.has_value() && (!a || same_text(*a, *b));
}
bool same_value(double a, double b) { return same_number(a, b); }
bool same_value(bool a, bool b) { return a == b; }
bool same_value(const QStringList& a, const QStringList& b) { return same_texts(a, b); }
// Parts are compared by position, so the same splits in another order count as a change.
bool same_value(const std::vector<VatPart>& a, const std::vector<VatPart>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_number(a[i].amount, b[i].amount) || !same_number(a[i].rate, b[i].rate)) return false;
    return true;
}

// True when every stored field of `now` holds what `kept` holds.
bool same_fields(const ReceiptEntry& kept, const ReceiptEntry& now) {
    return entry_fields::all_of([&](const auto& f) { return same_value(kept.*f.member, now.*f.member); });
}

// The field table names every data member of ReceiptEntry but `derived`.
// This binding names them all, so it stops compiling when one is added or
// taken away; the table must then follow. The stored ones have the table's
// types in the table's order, and the table names none of them twice.
[[maybe_unused]] auto stored_members(ReceiptEntry& e) {
    auto& [source_path, file_hash, source_filename, date_iso, vendor, brutto, mwst_rate, splits, category, account,
           currency, fx_rate, vat_source, vat_note, fx_manual, kind, linked_to, note, status, review_reasons, warnings,
           user_edited, raw_text, derived] = e;
    (void)derived;
    // The order matters as much as the names: the static_assert below compares this tuple's type
    // with the one built from the table. The function is only named inside decltype and never
    // runs.
    return std::tie(source_path, file_hash, source_filename, date_iso, vendor, brutto, mwst_rate, splits, category,
                    account, currency, fx_rate, vat_source, vat_note, fx_manual, kind, linked_to, note, status,
                    review_reasons, warnings, user_edited, raw_text);
}
// Declared without a body, since only its return type is used: a reference to each field's Value,
// in table order.
template <typename... F>
std::tuple<typename F::Value&...> references_to(const std::tuple<F...>&);
static_assert(std::is_same_v<decltype(stored_members(std::declval<ReceiptEntry&>())),
                             decltype(references_to(entry_fields::all))>,
              "ReceiptEntry changed: list its stored fields in entry_fields::all, in declaration order");

// Compares each pair of fields once. With three fields, i = 0 skips j = 0 and tests 1 and 2, i = 1
// tests only 2, and i = 2 tests nothing.
constexpr bool fields_named_once() {
    bool once = true;
    std::size_t i = 0;
    entry_fields::for_each([&](const auto& a) {
        std::size_t j = 0;
        entry_fields::for_each([&](const auto& b) {
            if (j++ <= i) return;
            if (std::string_view(a.key) == std::string_view(b.key)) once = false;
            // Pointers to members of different types cannot be compared, so such pairs must be
            // dropped at compile time; they cannot name the same member anyway.
            if constexpr (std::is_same_v<decltype(a.member), decltype(b.member)>)
                if (a.member == b.member) once = false;
        });
        ++i;
    });
    return once;
}
static_assert(fields_named_once(), "entry_fields::all names a key or a member twice");

}  // namespace

// Returns the kept bytes only while the stored fields still equal those the bytes were made from.
// A stale form is left in place, so it becomes valid again if the old values are written back.
std::shared_ptr<SavedEntryForm> ReceiptEntry::saved_form() const {
    if (!derived.saved || !same_fields(derived.saved->fields, *this)) return nullptr;
    return derived.saved;
}

// `whole` may be the bytes of an entire month, with at and size marking this receipt's slice.
// QByteArray shares its data, so many receipts can refer to one buffer cheaply.
void ReceiptEntry::keep_saved_form(const QByteArray& whole, qsizetype at, qsizetype size) const {
    auto f = std::make_shared<SavedEntryForm>();
    f->fields = *this;
    // Only the stored fields are needed for comparing. A previous saved form carried along here
    // would keep a growing chain of old forms alive.
    f->fields.derived = EntryDerived();
    f->whole = whole;
    f->at = at;
    f->size = size;
    derived.saved = std::move(f);
}

// ---------------------------------------------------------------- amounts

std::vector<VatPart> ReceiptEntry::booked_parts() const {
    // An empty currency means no conversion, whatever fx_rate holds. Otherwise each amount is
    // multiplied: splits of 100 and 50 at a rate of 0.5 become 50 and 25.
    const double factor = currency.isEmpty() ? 1.0 : fx_rate;
    std::vector<VatPart> parts;
    if (!splits.empty()) {
        parts.reserve(splits.size());
        for (const VatPart& s : splits) parts.push_back({round2(s.amount * factor), s.rate});
    } else {
        // Without splits there is still exactly one part, even for a gross of zero, and a negative
        // rate is booked as 0.
        parts.push_back({round2(brutto * factor), mwst_rate > 0.0 ? mwst_rate : 0.0});
    }
    return parts;
}

// Adds the parts after their own rounding, so the gross agrees with the parts as booked rather
// than with one rounding of the converted total. The last round2 clears what adding binary
// fractions leaves behind.
double ReceiptEntry::booked_gross() const {
    double sum = 0.0;
    for (const VatPart& p : booked_parts()) sum += p.amount;
    return round2(sum);
}

// ---------------------------------------------------------------- entry JSON

// Value readers the month loader shares.
namespace project_detail {

ojson strings_json(const QStringList& list) {
    ojson arr = ojson::array();
    for (const QString& s : list) arr.push_back(s);
    return arr;
}

[[noreturn]] void bad_value(const char* key) {
    throw LoadError(QStringLiteral("Feld \"%1\" hat einen ungültigen Wert").arg(QLatin1String(key)));
}

QString text_of(const ojson& v, const char* key) {
    if (!v.is_string()) bad_value(key);
    return QString::fromStdString(v.get_ref<const std::string&>());
}

double real_of(const ojson& v, const char* key) {
    // Whole numbers pass as well, so 19 is read as 19.0; a number outside within_bounds is refused
    // like a wrong type.
    if (!v.is_number() || !within_bounds(v.get<double>())) bad_value(key);
    return v.get<double>();
}

bool bool_of(const ojson& v, const char* key) {
    // Only true and false are taken; 0 and 1 are refused.
    if (!v.is_boolean()) bad_value(key);
    return v.get<bool>();
}

QStringList strings_of(const ojson& v, const char* key) {
    if (!v.is_array()) bad_value(key);
    QStringList out;
    out.reserve(qsizetype(v.size()));
    // A single element that is no string rejects the whole list, under the list's key.
    for (const ojson& s : v) out << text_of(s, key);
    return out;
}

std::optional<QString> opt_text_of(const ojson& v, const char* key) {
    if (v.is_null()) return std::nullopt;
    return text_of(v, key);
}

std::vector<VatPart> splits_of(const ojson& v, const char* key) {
    if (!v.is_array()) bad_value(key);
    std::vector<VatPart> out;
    out.reserve(v.size());
    for (const ojson& s : v) {
        // Each split is a pair of amount and rate, such as [119.0, 19.0]; the length must be
        // checked before s[0] and s[1] are used.
        if (!s.is_array() || s.size() != 2) bad_value(key);
        out.push_back({real_of(s[0], key), real_of(s[1], key)});
    }
    return out;
}

}  // namespace project_detail

namespace {

// Reads the value of field `f` from `v`; throws LoadError for a value of the wrong type.
template <entry_fields::Kind K>
void read_field(ReceiptEntry& e, const entry_fields::Field<K>& f, const ojson& v) {
    using enum entry_fields::Kind;
    // The type of `out` depends on the kind, so the branches must be `if constexpr`: an assignment
    // that does not fit the member is never instantiated.
    auto& out = e.*f.member;
    if constexpr (K == text)
        out = text_of(v, f.key);
    else if constexpr (K == optional_text)
        out = opt_text_of(v, f.key);
    else if constexpr (K == real)
        out = real_of(v, f.key);
    else if constexpr (K == truth)
        out = bool_of(v, f.key);
    else if constexpr (K == texts)
        out = strings_of(v, f.key);
    else if constexpr (K == splits)
        out = splits_of(v, f.key);
    else if constexpr (K == category)
        out = migrate_category(text_of(v, f.key));
    else
        static_assert(K == text, "a kind of field without a reader");
}

ojson json_value(const QString& v) { return ojson(v); }
// An unset value is written as null rather than left out, and opt_text_of reads null back as
// unset.
ojson json_value(const std::optional<QString>& v) { return v ? ojson(*v) : ojson(nullptr); }
ojson json_value(double v) { return ojson(v); }
ojson json_value(bool v) { return ojson(v); }
ojson json_value(const QStringList& v) { return strings_json(v); }
ojson json_value(const std::vector<VatPart>& v) {
    ojson arr = ojson::array();
    // Amount first, then rate: splits_of depends on this order.
    for (const VatPart& s : v) arr.push_back(ojson::array({s.amount, s.rate}));
    return arr;
}

}  // namespace

// Writes every field of the table, defaults included, and sets the keys in table order.
ojson ReceiptEntry::to_dict() const {
    ojson d = ojson::object();
    entry_fields::for_each([&](const auto& f) { d[f.key] = json_value(this->*f.member); });
    return d;
}

ReceiptEntry ReceiptEntry::from_dict(const ojson& d) {
    if (!d.is_object()) throw LoadError(QStringLiteral("Beleg ist kein JSON-Objekt"));
    for (auto item = d.begin(); item != d.end(); ++item) {
        const std::string& key = item.key();
        // all_of is true when no field has this key, so the negation means that one matched.
        const bool known = !entry_fields::all_of([&](const auto& f) { return key != f.key; });
        if (!known) throw LoadError(QStringLiteral("Unbekanntes Feld im Beleg: %1").arg(QString::fromStdString(key)));
    }
    if (!d.contains("source_path")) throw LoadError(QStringLiteral("Beleg ohne \"source_path\""));
    ReceiptEntry e;
    entry_fields::for_each([&](const auto& f) {
        // A key that is absent leaves the member at the default of a new ReceiptEntry; only a key
        // that is present is checked for its type.
        auto it = d.find(f.key);
        if (it != d.end()) read_field(e, f, *it);
    });
    return e;
}

}  // namespace belvaro
