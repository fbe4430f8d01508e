#pragma once
// The two states the kill test's saver program writes in turn, and where it
// writes them. Shared by the saver and the test, so both know the exact bytes.
#include "config.h"
#include "platform.h"
#include "project.h"
#include "workspace/client.h"

#include <QDir>

namespace kill_states {

// The saver's installation below `root`: its settings live in the data
// folder of root + "/home".
inline belvaro::platform::Environment environment(const QString& root) {
    belvaro::platform::Environment env;
    env.exe_path = root + QStringLiteral("/bin/belvaro");
    env.home = root + QStringLiteral("/home");
    env.code_dir = root + QStringLiteral("/src");
    return env;
}

inline QString client_folder(const QString& root) { return root + QStringLiteral("/kanzlei/kunden/muster"); }
inline QString month_folder(const QString& root) { return client_folder(root) + QStringLiteral("/perioden/2026-05"); }

// A month of 200 entries; the two states differ in every entry.
inline belvaro::Project month(const QString& root, int state) {
    belvaro::Project p;
    p.name = QStringLiteral("Mai 2026");
    p.year = 2026;
    p.month = 5;
    p.output_dir = month_folder(root);
    p.created_at = QStringLiteral("2026-05-01T08:00:00");
    p.updated_at = state == 0 ? QStringLiteral("2026-05-20T10:00:00") : QStringLiteral("2026-05-21T11:00:00");
    for (int i = 0; i < 200; ++i) {
        auto e = std::make_shared<belvaro::ReceiptEntry>(QStringLiteral("/belege/beleg-%1.pdf").arg(i));
        e->file_hash = QString::number(i).rightJustified(64, QLatin1Char('0'));
        e->source_filename = QStringLiteral("beleg-%1.pdf").arg(i);
        e->set_date(belvaro::LocalTime{QDate(2026, 5, 1 + i % 28), QTime(9 + i % 10, i % 60)});
        e->vendor = (state == 0 ? QStringLiteral("Coop Bern ") : QStringLiteral("Migros Zürich ")) + QString::number(i);
        e->brutto = 10.0 + i + state * 0.05;
        e->category = state == 0 ? QStringLiteral("Verpflegung") : QStringLiteral("Reise");
        e->status = state == 0 ? QStringLiteral("ok") : QStringLiteral("review");
        e->raw_text = QStringLiteral("Total CHF %1\n").arg(e->brutto).repeated(4 + state);
        p.entries.push_back(e);
    }
    return p;
}

inline belvaro::Config settings(int state) {
    belvaro::Config c;
    c.language = state == 0 ? QStringLiteral("de") : QStringLiteral("en");
    c.ocr_dpi = state == 0 ? 300 : 200;
    c.last_client = state == 0 ? QStringLiteral("muster") : QString();
    if (state == 1) c.categories.append(QStringLiteral("Weiterbildung"));
    return c;
}

inline std::shared_ptr<belvaro::Client> client(const QString& root, int state) {
    auto c = std::make_shared<belvaro::Client>();
    c->id = QStringLiteral("muster");
    c->name = state == 0 ? QStringLiteral("Muster AG") : QStringLiteral("Muster und Söhne AG");
    c->folder = client_folder(root);
    c->created_at = QStringLiteral("2026-01-01T08:00:00");
    for (int i = 0; i < 40; ++i)
        c->accounts.push_back({QString::number(6000 + i * 10), QStringLiteral("Konto %1 %2").arg(i).arg(state)});
    c->vendor_map.set(QStringLiteral("Coop"), state == 0 ? QStringLiteral("5821") : QStringLiteral("6640"));
    return c;
}

}  // namespace kill_states
