#pragma once
// A month of receipts for the tests of the receipts table: an ok CHF receipt
// without account, a review EUR receipt with two reasons and a warning, an
// undated one, a credit note, one with a status the tables do not know, and
// the company owning them (chart, mappings, rates) in a temporary folder.
#include "project.h"
#include "workspace/client.h"

#include <QString>

#include <memory>

namespace belvaro::testing {

inline ClientPtr belege_company(const QString& folder) {
    auto c = std::make_shared<Client>();
    c->id = QStringLiteral("acme");
    c->name = QStringLiteral("Acme AG");
    c->folder = folder;
    c->accounts = {{QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                   {QStringLiteral("6500"), QStringLiteral("Büromaterial")}};
    c->category_map.set(QStringLiteral("Reise"), QStringLiteral("6640"));
    c->vendor_map.set(QStringLiteral("Hotel Adler"), QStringLiteral("6640"));
    c->fx_rates.set(QStringLiteral("EUR"), 0.95);
    c->fx_monthly[QStringLiteral("2026-03")].set(QStringLiteral("EUR"), 0.93);
    return c;
}

inline EntryPtr belege_entry(const QString& name, const QString& vendor, double brutto, const char* date,
                             const QString& status) {
    auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/") + name);
    e->source_filename = name;
    e->vendor = vendor;
    e->brutto = brutto;
    if (date) e->date_iso = QString::fromLatin1(date);
    e->status = status;
    return e;
}

inline ProjectPtr belege_month() {
    auto p = std::make_shared<Project>();
    p->year = 2026;
    p->month = 3;
    p->name = QStringLiteral("März 2026");
    auto ok = belege_entry(QStringLiteral("migros.pdf"), QStringLiteral("Migros"), 1234.5, "2026-03-20", "ok");
    ok->category = QStringLiteral("Verpflegung");
    auto eur = belege_entry(QStringLiteral("adler.pdf"), QStringLiteral("Hotel Adler"), 1234567.891,
                            "2026-03-02T14:30", "review");
    eur->currency = QStringLiteral("EUR");
    eur->fx_rate = 0.95;
    eur->mwst_rate = -1;
    eur->splits = {{1000000.0, 8.1}, {234567.891, 2.6}};
    eur->account = QStringLiteral("6640");
    eur->review_reasons = {QStringLiteral("Datum prüfen"), QStringLiteral("Betrag prüfen")};
    eur->warnings = {QStringLiteral("Hoher Betrag")};
    auto undated = belege_entry(QStringLiteral("kiosk.pdf"), QStringLiteral("Kiosk"), 0.0, nullptr, "review");
    undated->mwst_rate = 0.0;
    auto credit = belege_entry(QStringLiteral("coop.pdf"), QStringLiteral("Coop"), -50.0, "2026-03-11", "ok");
    credit->mwst_rate = -1;
    credit->account = QStringLiteral("9999");
    auto odd = belege_entry(QStringLiteral("odd.pdf"), QStringLiteral("Odd"), 12.5, "2026-03-11", "weird");
    odd->note = QStringLiteral("von Hand");
    p->entries = {ok, eur, undated, credit, odd};
    return p;
}

}  // namespace belvaro::testing
