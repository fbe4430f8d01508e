#pragma once
// A month to close, drawn from nothing: a working folder with the client
// "Muster AG" (and, for the employee mode, its employee "Anna Muster"), and
// October 2026 with N ok receipts as one-page PDFs plus one receipt under
// review, one of another month and one excluded; or the same company with
// three employees for the employees' overview. Shared by the closing
// benchmark and belvaro-close.
#include "builder.h"
#include "money.h"
#include "tool_settings.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "workspace/workspace.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <stdexcept>

namespace close_fixture {

using namespace belvaro;

struct Month {
    std::shared_ptr<PeriodOwner> owner;
    ProjectPtr project;
    QString out;  // the storage folder build_month writes into
    int ok_receipts = 0;
};

inline void draw_receipt(const QString& path, const QStringList& lines) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("cannot draw " + path.toStdString());
    painter.setFont(QFont(QStringLiteral("Helvetica"), 11));
    for (int i = 0; i < lines.size(); ++i) painter.drawText(QPointF(40, 60 + 18 * i), lines[i]);
    if (!painter.end()) throw std::runtime_error("cannot write " + path.toStdString());
}

// The working folder with the client "Muster AG" and its chart. `root` must
// be new or empty.
inline ClientPtr make_company(const QString& root, bool simple) {
    const QDir dir(root);
    Workspace ws{dir.filePath(QStringLiteral("arbeitsordner")), QStringLiteral("Muster AG"), {}, {}};
    ws.save();
    ClientPtr client = ws.create_client(QStringLiteral("Muster AG"), false);
    client->contra_account = QStringLiteral("2850");
    client->base_currency = QStringLiteral("CHF");
    client->vat_method = QStringLiteral("effektiv");
    client->accounts = {{QStringLiteral("6500"), QStringLiteral("Büromaterial")},
                        {QStringLiteral("6510"), QStringLiteral("Telefon und Porto")},
                        {QStringLiteral("6570"), QStringLiteral("Informatik")},
                        {QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                        {QStringLiteral("6641"), QStringLiteral("Apéro's")},
                        {QStringLiteral("6940"), QStringLiteral("Bankspesen")}};
    if (simple) client->single_account = QStringLiteral("6640");
    client->save();
    return client;
}

// Adds n ok receipts (every 25th with a card fee) drawn into `belege` as
// "<prefix>beleg-kkkk.pdf", then one receipt under review, one of another
// month and one excluded, and saves the month.
inline void add_receipts(Project& project, const QString& belege, int n, bool simple, const QString& prefix = {}) {
    if (!QDir().mkpath(belege)) throw std::runtime_error("cannot make " + belege.toStdString());
    static const std::array<const char*, 8> vendors = {"SBB", "Migros", "Coop", "Hotel Alpina", "Swisscom",
                                                       "Digitec", "Restaurant Löwen", "Papeterie Zumstein"};
    static const std::array<const char*, 5> accounts = {"6640", "6500", "6510", "6641", "6570"};
    static const std::array<double, 4> rates = {8.1, 2.6, 3.8, 0.0};
    auto add = [&](int k, const QString& status) {
        const QString name = prefix + QStringLiteral("beleg-%1.pdf").arg(k, 4, 10, QLatin1Char('0'));
        auto e = std::make_shared<ReceiptEntry>(QDir(belege).filePath(name));
        e->source_filename = name;
        e->vendor = QString::fromUtf8(vendors[size_t(k) % vendors.size()]);
        e->brutto = round2(4.5 + double((k * 379) % 25000) / 100.0);
        e->mwst_rate = rates[size_t(k) % rates.size()];
        e->account = simple ? QStringLiteral("6640") : (k % 20 == 7 ? QString() : QString::fromLatin1(accounts[size_t(k) % accounts.size()]));
        if (k % 50 != 49) e->date_iso = QStringLiteral("2026-10-%1").arg(1 + k % 31, 2, 10, QLatin1Char('0'));
        if (k % 10 == 5) {
            const double first = round2(e->brutto * 0.6);
            e->mwst_rate = -1;
            e->splits = {{first, 8.1}, {round2(e->brutto - first), 2.6}};
        }
        if (k == 3) {
            e->currency = QStringLiteral("EUR");
            e->fx_rate = 0.9437;
        }
        if (k == 11) e->brutto = -12.50;
        e->status = status;
        draw_receipt(e->source_path, {e->vendor, QStringLiteral("Beleg %1").arg(k),
                                      QStringLiteral("Total CHF %1").arg(fixed_text_q(e->brutto, 2))});
        project.entries.push_back(e);
        return e;
    };
    for (int k = 1; k <= n; ++k) {
        const EntryPtr e = add(k, QString(Status::OK));
        if (k % 25 == 1) {  // a card fee on the receipt's own statement
            auto fee = std::make_shared<ReceiptEntry>(e->source_path);
            fee->source_filename = e->source_filename;
            fee->date_iso = e->date_iso;
            fee->vendor = QStringLiteral("Kartengebühr");
            fee->category = QStringLiteral("Bank-/Kartengebühren");
            fee->brutto = 1.50;
            fee->mwst_rate = 0.0;
            fee->account = simple ? QStringLiteral("6640") : QStringLiteral("6940");
            fee->kind = QStringLiteral("fee");
            fee->linked_to = e->source_filename;
            fee->status = QString(Status::OK);
            project.entries.push_back(fee);
        }
    }
    add(n + 1, QString(Status::NEEDS_REVIEW))->review_reasons = {QStringLiteral("Betrag fehlt")};
    add(n + 2, QString(Status::OTHER_MONTH))->date_iso = QStringLiteral("2026-09-28");
    add(n + 3, QString(Status::EXCLUDED));
    project.save();
}

// Modes: "accountant", "simple" (every entry on the single account 6640) or
// "employee". `root` must be new or empty.
inline Month make_month(const QString& root, int n, const QString& mode) {
    const QDir dir(root);
    const bool simple = mode == QLatin1String("simple");
    ClientPtr client = make_company(root, simple);
    Month m;
    m.owner = client;
    if (mode == QLatin1String("employee")) m.owner = client->create_employee(QStringLiteral("Anna Muster"), QStringLiteral("17"));
    m.project = m.owner->open_period(2026, 10);
    m.out = dir.filePath(QStringLiteral("ablage"));
    m.ok_receipts = n;
    add_receipts(*m.project, dir.filePath(QStringLiteral("belege")), n, simple);
    return m;
}

struct Team {
    ClientPtr company;
    QString out;  // the storage folder build_team_overview writes into
    int ok_receipts = 0;
};

// "Muster AG" with the employees Anna Muster, Beat Keller (archived) and
// Carla Rossi (paid by the company card), each with an October 2026 of about
// n/3 ok receipts.
inline Team make_team(const QString& root, int n) {
    const QDir dir(root);
    Team t;
    t.company = make_company(root, false);
    t.company->employee_contra = QStringLiteral("2002");
    t.company->card_account = QStringLiteral("2190");
    t.company->save();
    t.out = dir.filePath(QStringLiteral("ablage"));
    const std::array<std::pair<const char*, const char*>, 3> people = {
        {{"Anna Muster", "17"}, {"Beat Keller", "18"}, {"Carla Rossi", "19"}}};
    for (size_t i = 0; i < people.size(); ++i) {
        EmployeePtr e = t.company->create_employee(QString::fromUtf8(people[i].first), QString::fromUtf8(people[i].second));
        if (i == 2) {
            e->contra_override = t.company->card_account;
            e->save();
        }
        const int share = n / 3 + (int(i) < n % 3 ? 1 : 0);
        ProjectPtr month = e->open_period(2026, 10);
        add_receipts(*month, dir.filePath(QStringLiteral("belege/") + e->path_id()), share, false);
        if (i == 1) t.company->archive_employee(*e);
        t.ok_receipts += share;
    }
    return t;
}

}  // namespace close_fixture
