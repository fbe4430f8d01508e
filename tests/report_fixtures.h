/*
 * A test names the fields it needs in an EntrySpec, make_entry copies them into a shared
 * ReceiptEntry, and the test adds that to the entries of the Project from make_month.
 */
#pragma once
// Months and receipt entries for the report tests.
#include "project.h"

#include <QString>

#include <memory>
#include <optional>
#include <ostream>

// Readable QString values in test failure messages.
static inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace belvaro::testing {

struct EntrySpec {
    QString file = {};             // source_filename; source_path is "/belege/" + file unless given
    QString status = QStringLiteral("ok");
    std::optional<QString> date = {};
    double brutto = 0.0;
    double rate = 8.1;
    QString account = {};
    QString kind = {};
    QString linked_to = {};
    QString path = {};
};

inline EntryPtr make_entry(const EntrySpec& s) {
    auto e = std::make_shared<ReceiptEntry>(s.path.isEmpty() ? QStringLiteral("/belege/") + s.file : s.path);
    e->source_filename = s.file;
    e->status = s.status;
    e->date_iso = s.date;
    e->brutto = s.brutto;
    e->mwst_rate = s.rate;
    e->account = s.account;
    e->kind = s.kind;
    e->linked_to = s.linked_to;
    // Only fees get a category here. Other kinds keep the one a new ReceiptEntry has, so a test
    // that needs another sets it afterwards.
    if (s.kind == QLatin1String("fee")) e->category = QStringLiteral("Bank-/Kartengebühren");
    return e;
}

inline Project make_month(int year = 2026, int month = 3) {
    Project p;
    // The month is padded to two digits: 2026 and 3 give "2026-03".
    p.name = QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
    p.year = year;
    p.month = month;
    return p;
}

}  // namespace belvaro::testing
