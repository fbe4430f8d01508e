// The AI mapping: the request of a client with 60 months of 300 receipts
// (every month file read anew), and the check of an answer of 50,000 vendor
// mappings (about 5 MB).
#include "ai_mapping.h"
#include "config.h"
#include "project.h"
#include "tool_settings.h"
#include "workspace/client.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <clocale>

using namespace belvaro;

namespace {

// Fills a client on disk with accounts 6000 to 6590 and consecutive months from January 2021: m =
// 0 is 2021-01, m = 59 is 2025-12. With months = 0 only the accounts are set and nothing is saved.
ClientPtr client_with_months(const QString& folder, int months, int receipts) {
    auto client = std::make_shared<Client>();
    client->folder = folder;
    client->name = QStringLiteral("Muster AG");
    for (int a = 0; a < 60; ++a)
        client->accounts.push_back({QString::number(6000 + a * 10), QStringLiteral("Konto %1").arg(a)});
    for (int m = 0; m < months; ++m) {
        const int year = 2021 + m / 12, month = m % 12 + 1;
        auto p = client->open_period(year, month);
        for (int i = 0; i < receipts; ++i) {
            auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/%1-%2.pdf").arg(m).arg(i));
            // 7 and 400 share no factor, so up to 400 receipts of a month all have different
            // vendors, while the same names return in other months. Receipt 58 of month 0 gives
            // 406 % 400 = vendor 6.
            e->vendor = QStringLiteral("Lieferant %1").arg((i * 7 + m) % 400);
            // Takes the configured categories in turn; the remainder needs at least one of them.
            e->category = get_config().categories.value(i % get_config().categories.size());
            e->brutto = 10.0 + i;
            // Gives each receipt a sizeable text: 300 receipts carry 450,000 characters per month.
            e->raw_text = QString(1500, QLatin1Char('x'));
            e->status = QString(Status::OK);
            p->entries.push_back(e);
        }
        p->save();
    }
    return client;
}

// Imitates a chat reply: a sentence, then fenced JSON. The accounts cycle through 6000 to 6690 but
// the client's end at 6590, so ten of every 70 mappings name an account it lacks; vendor 60, for
// example, gets 6600.
QString big_answer(int vendors) {
    QString s = QStringLiteral("Hier die Zuordnung:\n```json\n{\"vendor_mappings\": [\n");
    for (int i = 0; i < vendors; ++i)
        s += QStringLiteral("{\"vendor\": \"Lieferant Nummer %1 mit einem langen Namen\", \"account\": \"%2\", "
                            "\"confidence\": 0.85, \"reason\": \"Reisekosten laut Name und Branche\"},\n")
                 .arg(i)
                 .arg(6000 + (i % 70) * 10);
    // Drops the last comma and line break, since JSON allows no trailing comma. This needs at
    // least one vendor, or the opening bracket would be cut instead.
    s.chop(2);
    s += QStringLiteral("\n]}\n```\n");
    return s;
}

void BM_RequestText(benchmark::State& state) {
    QTemporaryDir dir;
    auto client = client_with_months(dir.filePath("kunden/muster"), 60, 300);
    for (auto _ : state) benchmark::DoNotOptimize(ai_mapping::request_text(*client));
}
BENCHMARK(BM_RequestText)->Unit(benchmark::kMillisecond);

void BM_ParseResponse(benchmark::State& state) {
    QTemporaryDir dir;
    // No months here: the check is given the accounts alone.
    auto client = client_with_months(dir.filePath("kunden/muster"), 0, 0);
    const QString answer = big_answer(50000);
    state.counters["bytes"] = double(answer.toUtf8().size());
    for (auto _ : state) benchmark::DoNotOptimize(ai_mapping::parse_response(answer, *client));
}
BENCHMARK(BM_ParseResponse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Must follow the application object, whose constructor takes over the system locale on Unix;
    // this brings back the decimal point for C number functions.
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir sandbox;
    // Comes before the benchmarks run, because building the client reads the categories from the
    // config.
    use_default_settings(sandbox, QStringLiteral("bench_ai_mapping"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
