#pragma once
// One entry of a chart of accounts, and the folder-safe identifier of a name.
#include "json_util.h"

#include <QString>

namespace belvaro {

struct Account {
    QString number;
    QString name;

    // "number name" trimmed: the number alone without a name, the name alone
    // without a number.
    QString label() const;

    bool operator==(const Account&) const = default;
};

// {"number": ..., "name": ...} in that order.
void to_json(ojson& j, const Account& a);

// Identifier for a display name: runs of characters other than ASCII letters
// and digits, ÄÖÜäöüéèàç, "_" and "-" become one hyphen, hyphens at both ends
// go, at most 40 characters; "kunde" when nothing is left.
QString _slug(const QString& name);

// The same form of a person's name inside file names (expense statements,
// workbooks, booking journals); "Person" when nothing is left.
QString _file_part(const QString& name);

}  // namespace belvaro
