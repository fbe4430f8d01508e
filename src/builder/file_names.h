#pragma once
// The names of the receipt copies: the pattern of the setting
// "filename_template" filled with a receipt's date, number, vendor and gross,
// as Python's str.format fills it.
#include "project.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace belvaro::builder {

// The default pattern; also the fixed form a failing pattern falls back to.
inline const QString DEFAULT_FILENAME_TEMPLATE = QStringLiteral("{date}_{nr:03d}_{vendor}_{brutto}.pdf");

// A pattern field without a name or with a position number ("{}", "{0}"):
// such a pattern cannot name any receipt, so the copying stops with it.
class PatternError : public std::runtime_error {
public:
    PatternError(const QString& pattern, const QString& field)
        : std::runtime_error((QStringLiteral("Dateinamen-Muster \"") + pattern + QStringLiteral("\": Feld {") + field +
                              QStringLiteral("} ohne Namen")).toStdString()),
          pattern_(pattern) {}
    const QString& pattern() const { return pattern_; }

private:
    QString pattern_;
};

// The four values a pattern may name.
struct NameValues {
    QString date;   // "2026-10-03" or "unbekannt"
    long long nr = 0;
    QString vendor;  // already a file-name part
    QString brutto;  // "12.50"
};

// The vendor as a file-name part: the report's _safe, cut to 25 characters.
QString _safe(const QString& s, int max_len = 25);

// `pattern` filled with the values: {name} or {name:spec} with Python's
// field formats after ":", "{{" and "}}" for single braces. nullopt when
// Python would raise KeyError or ValueError (an unknown name, unbalanced
// braces, a field format that does not suit its value) and for a field
// that converts ("!r") or reaches into a value ("." or "["). Throws
// PatternError for a field without a name or with a position number.
std::optional<QString> fill_name_pattern(const QString& pattern, const NameValues& values);

// A name that stays inside its folder and is read whole: not empty, "." or
// "..", without slash, backslash or control character.
bool is_usable_file_name(const QString& name);

// The file name of the copy of `entry` as receipt number `nr`, from the
// setting "filename_template" (read at every call; empty means the default).
// A pattern that fails, or a filled name that is empty, "." or "..", or holds
// a slash, a backslash or a control character, gives the fixed form
// date_nnn_vendor_brutto.pdf. Throws PatternError.
QString make_filename(const ReceiptEntry& entry, int nr);

}  // namespace belvaro::builder
