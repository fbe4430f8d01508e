// belvaro-ocr-trust [--json] FOLDER
//
// Reads every PDF directly in FOLDER as the receipts page would, through a
// pool of reader processes, and judges each entry against FOLDER/truth.json
// (file name -> {"brutto", "date", "currency", "kind"}, as belvaro-ocr-fixtures
// writes it). Each receipt is read for the month of its true date; an entry
// dated in another month is judged as its own month shows it once filed
// there. The company has an exchange rate for every foreign currency, so no
// receipt waits for its rate. A reading is right when its gross (to the
// cent), its date and its currency ("" being the base currency CHF) are all
// the truth's. Prints how many entries are OK and right, OK and wrong, in
// review and right, in review and wrong, a line per OK-and-wrong and per
// review-and-right entry, the share of right readings sent to review (all,
// and those whose only reason is the doubt about an OCR reading) and the
// counts per kind of damage. --json prints one JSON line per file instead,
// with the summary on the error output. Writes no settings file and no month.
#include "config.h"
#include "fx.h"
#include "json_util.h"
#include "money.h"
#include "processor.h"
#include "reader_process.h"
#include "tool_settings.h"
#include "workspace/client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <variant>
#include <vector>

using namespace belvaro;

namespace {

const char* const USAGE = "belvaro-ocr-trust [--json] FOLDER";

int usage(const char* why) { return usage_error(why, USAGE); }

struct Figures {
    qint64 cents = 0;
    QDate date;
    QString currency;  // "CHF", "EUR", …; never ""
    bool operator==(const Figures&) const = default;
};

struct Truth {
    Figures figures;
    QString kind;
};

enum Outcome { OkRight, OkWrong, ReviewRight, ReviewWrong, OUTCOMES };
const char* const OUTCOME_NAMES[] = {"ok_right", "ok_wrong", "review_right", "review_wrong"};

struct Judged {
    QString file;
    Truth truth;
    Figures read;
    EntryPtr entry;
    Outcome outcome = ReviewWrong;
};

// The review reason of a reading that OCR made doubtful.
bool is_ocr_doubt(const QString& reason) { return reason.startsWith(QStringLiteral("Texterkennung unsicher")); }

qint64 cents_of(double amount) { return std::isfinite(amount) ? std::llround(amount * 100.0) : -1; }

QString cents_text(qint64 cents) {
    return QString::fromStdString(fixed_text(double(cents) / 100.0, 2));
}

QString figures_text(const Figures& f) {
    return cents_text(f.cents) + QLatin1Char(' ') +
           (f.date.isValid() ? f.date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("(kein Datum)")) +
           QLatin1Char(' ') + f.currency;
}

ojson figures_json(const Figures& f) {
    ojson j;
    j["brutto"] = double(f.cents) / 100.0;
    j["date"] = f.date.isValid() ? ojson(f.date.toString(Qt::ISODate).toStdString()) : ojson(nullptr);
    j["currency"] = f.currency.toStdString();
    return j;
}

// truth.json, or the reason it cannot be used.
std::variant<std::map<QString, Truth>, QString> load_truth(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + path;
    ojson j;
    try {
        j = ojson::parse(f.readAll().toStdString());
    } catch (const nlohmann::json::parse_error& e) {
        return path + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
    if (!j.is_object()) return path + QStringLiteral(": no object");
    std::map<QString, Truth> out;
    for (const auto& item : j.items()) {
        const std::string name = item.key();
        const auto& t = item.value();
        const auto bad = [&] { return path + QStringLiteral(": bad entry ") + QString::fromStdString(name); };
        if (!t.is_object() || !t.contains("brutto") || !t["brutto"].is_number() || !t.contains("date") ||
            !t["date"].is_string() || !t.contains("currency") || !t["currency"].is_string())
            return bad();
        Truth truth;
        truth.figures.cents = cents_of(t["brutto"].get<double>());
        truth.figures.date = QDate::fromString(QString::fromStdString(t["date"].get<std::string>()), Qt::ISODate);
        truth.figures.currency = QString::fromStdString(t["currency"].get<std::string>());
        if (truth.figures.currency.isEmpty()) truth.figures.currency = QStringLiteral("CHF");
        if (t.contains("kind") && t["kind"].is_string()) truth.kind = QString::fromStdString(t["kind"].get<std::string>());
        if (!truth.figures.date.isValid()) return bad();
        out[QString::fromStdString(name)] = truth;
    }
    return out;
}

// The company the receipts are read for: base currency CHF, a fixed rate
// for every foreign currency the recogniser knows.
std::shared_ptr<Client> company() {
    auto c = std::make_shared<Client>();
    c->name = QStringLiteral("Messung");
    c->fx_mode = FxMode::FIXED;
    c->fx_rates.set(QStringLiteral("EUR"), 0.94);
    c->fx_rates.set(QStringLiteral("USD"), 0.88);
    c->fx_rates.set(QStringLiteral("GBP"), 1.12);
    return c;
}

// The entry as the receipts page keeps it: its currency against the
// company's rates, and filed into its own month when it is dated in another.
void as_the_page_keeps_it(ReceiptEntry& e, const std::shared_ptr<Client>& client, processor::TargetMonth month) {
    if (e.status == Status::OTHER_MONTH) {
        if (const auto date = e.date()) {
            month = {date->date.year(), date->date.month()};
            auto [status, reasons] = processor::classify(e, month);
            e.status = std::move(status);
            e.review_reasons = std::move(reasons);
        }
    }
    normalize_currency(e, client, month.first, month.second);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = answer_options(argc, argv, USAGE, {"--json"})) return *answered;
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    QStringList args = app.arguments();
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 2) return usage("wrong number of arguments");
    const QString folder = args[1];
    if (!QFileInfo(folder).isDir()) return usage("FOLDER is no folder");
    const auto loaded = load_truth(QDir(folder).filePath(QStringLiteral("truth.json")));
    if (const QString* why = std::get_if<QString>(&loaded)) {
        std::fprintf(stderr, "%s\n", qPrintable(*why));
        return 1;
    }
    const auto& truth = std::get<std::map<QString, Truth>>(loaded);

    reader::ReaderPool pool;
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) return usage("no temporary folder");
    use_default_settings(sandbox, QStringLiteral("belvaro-ocr-trust"));
    publish_recognition_settings(get_config());
    const auto client = company();

    QStringList files;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        if (!fi.fileName().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) continue;
        if (!truth.count(fi.fileName())) {
            std::fprintf(stderr, "%s: not in truth.json, left out\n", qPrintable(fi.fileName()));
            continue;
        }
        files << fi.absoluteFilePath();
    }

    std::vector<Judged> judged;
    std::vector<bool> used_ocr;
    const auto take = [&] {
        while (const auto r = pool.take_in_order()) {
            Judged j;
            j.file = QFileInfo(files[qsizetype(judged.size())]).fileName();
            j.truth = truth.at(j.file);
            j.entry = r->entry;
            used_ocr.push_back(r->info.used_ocr);
            judged.push_back(std::move(j));
        }
    };
    pool.set_waiting(int(files.size()));
    for (const QString& path : files) {
        while (!pool.has_free_lane()) {
            pool.wait_for_result(std::chrono::seconds(1));
            take();
        }
        const QDate date = truth.at(QFileInfo(path).fileName()).figures.date;
        pool.submit({path, {date.year(), date.month()}, {}, QStringLiteral("CHF")});
    }
    while (pool.outstanding() > 0) {
        pool.wait_for_result(std::chrono::seconds(1));
        take();
    }

    int counts[OUTCOMES] = {};
    std::map<QString, std::array<int, OUTCOMES>> per_kind;
    int without_ocr = 0;
    for (std::size_t i = 0; i < judged.size(); ++i) {
        Judged& j = judged[i];
        if (!used_ocr[i]) ++without_ocr;
        if (!j.entry) {
            j.outcome = ReviewWrong;
        } else {
            const processor::TargetMonth month{j.truth.figures.date.year(), j.truth.figures.date.month()};
            as_the_page_keeps_it(*j.entry, client, month);
            j.read.cents = cents_of(j.entry->brutto);
            if (const auto date = j.entry->date()) j.read.date = date->date;
            j.read.currency = j.entry->currency.isEmpty() ? QStringLiteral("CHF") : j.entry->currency;
            const bool right = j.read == j.truth.figures;
            const bool ok = j.entry->status == Status::OK;
            j.outcome = ok ? (right ? OkRight : OkWrong) : (right ? ReviewRight : ReviewWrong);
        }
        ++counts[j.outcome];
        ++per_kind[j.truth.kind][j.outcome];
    }

    const int right = counts[OkRight] + counts[ReviewRight];
    const int total = int(judged.size());
    const auto share = [](int part, int whole) {
        return whole > 0 ? fixed_text(100.0 * part / whole, 1) + " %" : std::string("-");
    };
    FILE* summary = json ? stderr : stdout;
    if (json) {
        for (const Judged& j : judged) {
            ojson line;
            line["file"] = j.file;
            line["kind"] = j.truth.kind;
            line["outcome"] = OUTCOME_NAMES[j.outcome];
            line["status"] = j.entry ? j.entry->status : QStringLiteral("(cut short)");
            line["read"] = figures_json(j.read);
            line["truth"] = figures_json(j.truth.figures);
            ojson reasons = ojson::array();
            if (j.entry)
                for (const QString& reason : j.entry->review_reasons) reasons.push_back(reason);
            line["reasons"] = reasons;
            std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        }
    } else {
        const auto list = [&](Outcome which, const char* title) {
            if (counts[which] == 0) return;
            std::printf("\n%s:\n", title);
            for (const Judged& j : judged) {
                if (j.outcome != which) continue;
                std::printf("  %-18s %-12s read %s, true %s", qPrintable(j.file), qPrintable(j.truth.kind),
                            qPrintable(figures_text(j.read)), qPrintable(figures_text(j.truth.figures)));
                if (j.entry && !j.entry->review_reasons.isEmpty())
                    std::printf("; %s", qPrintable(j.entry->review_reasons.join(QStringLiteral(" | "))));
                std::printf("\n");
            }
        };
        list(OkWrong, "OK and wrong");
        list(ReviewRight, "In review and right");
        std::printf("\n");
    }
    std::fprintf(summary, "%d receipts: OK and right %d, OK and wrong %d, in review %d (right %d, wrong %d)\n", total,
                 counts[OkRight], counts[OkWrong], counts[ReviewRight] + counts[ReviewWrong], counts[ReviewRight],
                 counts[ReviewWrong]);
    std::fprintf(summary, "right readings sent to review: %d of %d (%s)\n", counts[ReviewRight], right,
                 share(counts[ReviewRight], right).c_str());
    // The right readings that would be OK but for the OCR doubt alone.
    int by_ocr_doubt = 0;
    for (const Judged& j : judged) {
        if (j.outcome != ReviewRight) continue;
        const QStringList& reasons = j.entry->review_reasons;
        if (!reasons.isEmpty() && std::all_of(reasons.begin(), reasons.end(), is_ocr_doubt)) ++by_ocr_doubt;
    }
    std::fprintf(summary, "right readings sent to review by the OCR doubt alone: %d of %d (%s)\n", by_ocr_doubt,
                 counts[OkRight] + by_ocr_doubt, share(by_ocr_doubt, counts[OkRight] + by_ocr_doubt).c_str());
    std::fprintf(summary, "misread (OK or in review): %d of %d (%s)\n", counts[OkWrong] + counts[ReviewWrong], total,
                 share(counts[OkWrong] + counts[ReviewWrong], total).c_str());
    std::fprintf(summary, "\n%-12s %5s %8s %8s %8s %8s\n", "kind", "files", "ok-right", "ok-wrong", "rev-right",
                 "rev-wrong");
    for (const auto& [kind, c] : per_kind)
        std::fprintf(summary, "%-12s %5d %8d %8d %8d %8d\n", qPrintable(kind.isEmpty() ? QStringLiteral("-") : kind),
                     c[0] + c[1] + c[2] + c[3], c[OkRight], c[OkWrong], c[ReviewRight], c[ReviewWrong]);
    if (without_ocr > 0) std::fprintf(summary, "%d files were read without OCR\n", without_ocr);
    return 0;
}
