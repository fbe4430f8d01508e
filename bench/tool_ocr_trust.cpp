// belvaro-ocr-trust [--json] FOLDER
//
// Reads every PDF directly in FOLDER as the receipts page would, through a
// pool of reader processes (text layers and scans alike), and judges each
// entry against FOLDER/truth.json: file name -> {"brutto", "date" (ISO, or
// null), "currency", "kind"}; other keys ("source", "note", "vat") are not
// read. belvaro-ocr-fixtures writes such a file, and so does whoever collects
// real receipts. Each receipt is read for the month of its true date; one
// without a date, or dated outside 2020-2035 (the years recognition accepts),
// for January 2020. An entry dated in another month is judged as its own
// month shows it once filed there. The company has an exchange rate for every
// currency, so no receipt waits for its rate.
//
// Each figure is judged apart. The gross is right to the cent; the date when
// it is the truth's, or when the truth has none in 2020-2035 and none was
// read; the currency when it is the truth's ("" being the base currency CHF
// that the booking uses). A wrong figure was read when the gross is above 0,
// a date was found, or always for the currency. Whether a review reason names
// a figure is decided by the table of reason_figures.h. For each figure the
// tool prints right and wrong readings, the wrong ones read and whether a
// reason names them, the right ones a reason names, OK and right, OK and
// wrong; for the receipt as a whole right, wrong, OK with every figure right
// and OK with any wrong. All of it for the whole set, per kind, and for the
// two halves of the set (the even and the odd positions in file-name order,
// counted from 0), then the wrong figures that were read and that no reason
// names, the receipts OK and wrong and the right ones held in review.
// --json prints one JSON line per file instead, the report going to the
// error output. Writes no settings file and no month.
#include "config.h"
#include "fx.h"
#include "json_util.h"
#include "money.h"
#include "processor.h"
#include "reader_process.h"
#include "reason_figures.h"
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
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

using namespace belvaro;

namespace {

const char* const USAGE = "belvaro-ocr-trust [--json] FOLDER";

int usage(const char* why) { return usage_error(why, USAGE); }

constexpr int MIN_YEAR = 2020;
constexpr int MAX_YEAR = 2035;

enum Figure { Gross, Date, Currency, FIGURES };
const char* const FIGURE_NAMES[] = {"gross", "date", "currency"};

struct Figures {
    qint64 cents = 0;
    QDate date;        // invalid: none
    QString currency;  // "CHF", "EUR", …; never ""
};

struct Truth {
    Figures figures;
    QString kind;
};

bool accepted_year(const QDate& date) {
    return date.isValid() && date.year() >= MIN_YEAR && date.year() <= MAX_YEAR;
}

// The month a receipt is read for: that of its true date, January 2020
// when recognition could not accept that date.
processor::TargetMonth reading_month(const Truth& t) {
    if (accepted_year(t.figures.date)) return {t.figures.date.year(), t.figures.date.month()};
    return {MIN_YEAR, 1};
}

// One figure of one reading.
struct Verdict {
    bool right = false;
    bool read = false;   // a gross above 0, a date, a currency
    bool named = false;  // a review reason names it
};

struct Judged {
    QString file;
    int position = 0;
    Truth truth;
    Figures read;
    EntryPtr entry;
    processor::TargetMonth kept_in{0, 0};  // the month the entry stays in
    bool used_ocr = false;
    std::array<Verdict, FIGURES> verdicts;
    bool ok() const { return entry && entry->status == Status::OK; }
    bool right() const {
        return std::all_of(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.right; });
    }
    QString half() const { return position % 2 == 0 ? QStringLiteral("even") : QStringLiteral("odd"); }
};

qint64 cents_of(double amount) { return std::isfinite(amount) ? std::llround(amount * 100.0) : -1; }

QString cents_text(qint64 cents) { return QString::fromStdString(fixed_text(double(cents) / 100.0, 2)); }

QString date_text(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("(kein Datum)");
}

QString figure_text(const Figures& f, Figure which) {
    switch (which) {
    case Gross: return cents_text(f.cents);
    case Date: return date_text(f.date);
    default: return f.currency;
    }
}

QString figures_text(const Figures& f) {
    return cents_text(f.cents) + QLatin1Char(' ') + date_text(f.date) + QLatin1Char(' ') + f.currency;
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
        const auto bad = [&](const char* why) {
            return path + QStringLiteral(": entry ") + QString::fromStdString(name) + QStringLiteral(": ") +
                   QLatin1String(why);
        };
        if (!t.is_object()) return bad("no object");
        if (!t.contains("brutto") || !t["brutto"].is_number()) return bad("no number \"brutto\"");
        if (!t.contains("currency") || !t["currency"].is_string()) return bad("no text \"currency\"");
        if (!t.contains("date") || !(t["date"].is_string() || t["date"].is_null()))
            return bad("\"date\" neither a text nor null");
        Truth truth;
        truth.figures.cents = cents_of(t["brutto"].get<double>());
        if (t["date"].is_string()) {
            truth.figures.date = QDate::fromString(QString::fromStdString(t["date"].get<std::string>()), Qt::ISODate);
            if (!truth.figures.date.isValid()) return bad("\"date\" is no date YYYY-MM-DD");
        }
        truth.figures.currency = QString::fromStdString(t["currency"].get<std::string>());
        if (truth.figures.currency.isEmpty()) truth.figures.currency = QStringLiteral("CHF");
        if (t.contains("kind") && t["kind"].is_string()) truth.kind = QString::fromStdString(t["kind"].get<std::string>());
        out[QString::fromStdString(name)] = truth;
    }
    return out;
}

// The company the receipts are read for: base currency CHF, a fixed rate
// for every foreign currency the recogniser knows and every one of the truth.
std::shared_ptr<Client> company(const std::map<QString, Truth>& truth) {
    auto c = std::make_shared<Client>();
    c->name = QStringLiteral("Messung");
    c->fx_mode = FxMode::FIXED;
    c->fx_rates.set(QStringLiteral("EUR"), 0.94);
    c->fx_rates.set(QStringLiteral("USD"), 0.88);
    c->fx_rates.set(QStringLiteral("GBP"), 1.12);
    for (const auto& [file, t] : truth)
        if (t.figures.currency != QLatin1StringView("CHF") && !c->fx_rates.find(t.figures.currency))
            c->fx_rates.set(t.figures.currency, 0.5);
    return c;
}

// The entry as the receipts page keeps it: filed into its own month when it
// is dated in another (decided again there, keeping what reading gave), and
// its currency against the company's rates in the month it stays in.
// Returns that month.
processor::TargetMonth as_the_page_keeps_it(ReceiptEntry& e, const std::shared_ptr<Client>& client,
                                            processor::TargetMonth month) {
    if (e.status == Status::OTHER_MONTH && !e.user_edited) {
        if (const auto date = e.date(); date && date->date.isValid()) {
            const processor::TargetMonth own{date->date.year(), date->date.month()};
            if (own != month) {
                month = own;
                processor::reclassify(e, month, {});
            }
        }
    }
    normalize_currency(e, client, month.first, month.second);
    return month;
}

void judge(Judged& j) {
    if (!j.entry) return;  // cut short: nothing read, nothing right
    j.read.cents = cents_of(j.entry->brutto);
    if (const auto date = j.entry->date()) j.read.date = date->date;
    j.read.currency = j.entry->currency.isEmpty() ? QStringLiteral("CHF") : j.entry->currency;
    const Figures& t = j.truth.figures;
    const measure::NamedFigures named = measure::figures_named_by(j.entry->review_reasons);
    j.verdicts[Gross] = {j.read.cents == t.cents, j.read.cents > 0, named.gross};
    const bool no_true_date = !accepted_year(t.date);
    j.verdicts[Date] = {j.read.date == t.date || (no_true_date && !j.read.date.isValid()), j.read.date.isValid(),
                        named.date};
    j.verdicts[Currency] = {j.read.currency == t.currency, true, named.currency};
}

struct FigureCounts {
    int right = 0, wrong = 0, wrong_read = 0, wrong_named = 0, wrong_unread = 0, right_named = 0, ok_right = 0,
        ok_wrong = 0;
};

struct Counts {
    int files = 0;
    std::array<FigureCounts, FIGURES> figure{};
    int right = 0, wrong = 0, ok_right = 0, ok_wrong = 0, review_right = 0;

    void add(const Judged& j) {
        ++files;
        for (int f = 0; f < FIGURES; ++f) {
            const Verdict& v = j.verdicts[f];
            FigureCounts& c = figure[f];
            if (v.right) {
                ++c.right;
                if (v.named) ++c.right_named;
                if (j.ok()) ++c.ok_right;
            } else {
                ++c.wrong;
                if (j.ok()) ++c.ok_wrong;
                if (!v.read) ++c.wrong_unread;
                else {
                    ++c.wrong_read;
                    if (v.named) ++c.wrong_named;
                }
            }
        }
        if (j.right()) {
            ++right;
            if (j.ok()) ++ok_right;
            else ++review_right;
        } else {
            ++wrong;
            if (j.ok()) ++ok_wrong;
        }
    }
};

std::string share(int part, int whole) {
    return whole > 0 ? fixed_text(100.0 * part / whole, 1) + " %" : std::string("-");
}

void print_counts(FILE* out, const QString& scope, const Counts& c) {
    for (int f = 0; f < FIGURES; ++f) {
        const FigureCounts& k = c.figure[f];
        std::fprintf(out, "%-16s %-8s %5d %5d %5d %6d %5d %7d %8d %7d %8s %8d %8d\n",
                     f == 0 ? qPrintable(scope) : "", FIGURE_NAMES[f], c.files, k.right, k.wrong, k.wrong_read,
                     k.wrong_named, k.wrong_read - k.wrong_named, k.wrong_unread, k.right_named,
                     share(k.right_named, k.right).c_str(), k.ok_right, k.ok_wrong);
    }
    std::fprintf(out, "%-16s %-8s %5d %5d %5d %6s %5s %7s %8s %7d %8s %8d %8d\n", "", "receipt", c.files, c.right,
                 c.wrong, "", "", "", "", c.review_right, share(c.review_right, c.right).c_str(), c.ok_right,
                 c.ok_wrong);
}

void print_report(FILE* out, const QString& folder, const std::vector<Judged>& judged) {
    std::map<QString, Counts> by_kind;
    std::map<QString, std::map<QString, Counts>> by_half_kind;
    Counts all;
    std::map<QString, Counts> by_half;
    int without_ocr = 0;
    for (const Judged& j : judged) {
        all.add(j);
        by_kind[j.truth.kind].add(j);
        by_half[j.half()].add(j);
        by_half_kind[j.half()][j.truth.kind].add(j);
        if (!j.used_ocr) ++without_ocr;
    }
    const auto kind_name = [](const QString& kind) { return kind.isEmpty() ? QStringLiteral("-") : kind; };

    std::fprintf(out, "%d receipts in %s", all.files, qPrintable(folder));
    QStringList kinds;
    for (const auto& [kind, c] : by_kind) kinds << kind_name(kind) + QLatin1Char(' ') + QString::number(c.files);
    std::fprintf(out, " (%s; %d read without OCR)\n", qPrintable(kinds.join(QStringLiteral(", "))), without_ocr);
    std::fprintf(out,
                 "\nPer figure: right and wrong readings; of the wrong ones those read (a gross above 0, a date,\n"
                 "a currency), named by a reason or not, and those not read; the right ones a reason names;\n"
                 "OK and right, OK and wrong. The receipt line: all three right or not, the right ones in review\n"
                 "(under r-named), OK with every figure right, OK with any wrong. Halves: even and odd positions\n"
                 "in file-name order, from 0.\n\n");
    std::fprintf(out, "%-16s %-8s %5s %5s %5s %6s %5s %7s %8s %7s %8s %8s %8s\n", "scope", "figure", "files",
                 "right", "wrong", "w-read", "named", "unnamed", "w-unread", "r-named", "share", "ok-right",
                 "ok-wrong");
    print_counts(out, QStringLiteral("all"), all);
    for (const auto& [kind, c] : by_kind) print_counts(out, QStringLiteral("all/") + kind_name(kind), c);
    for (const auto& [half, c] : by_half) {
        print_counts(out, half, c);
        for (const auto& [kind, k] : by_half_kind[half]) print_counts(out, half + QLatin1Char('/') + kind_name(kind), k);
    }

    const auto reasons_of = [](const Judged& j) {
        if (!j.entry) return QStringLiteral("(cut short)");
        return j.entry->review_reasons.isEmpty() ? QStringLiteral("(no reason)")
                                                 : j.entry->review_reasons.join(QStringLiteral(" | "));
    };
    for (int f = 0; f < FIGURES; ++f) {
        std::vector<const Judged*> unnamed;
        for (const Judged& j : judged)
            if (!j.verdicts[f].right && j.verdicts[f].read && !j.verdicts[f].named) unnamed.push_back(&j);
        std::fprintf(out, "\nWrong %s read and named by no reason: %d\n", FIGURE_NAMES[f], int(unnamed.size()));
        for (const Judged* j : unnamed)
            std::fprintf(out, "  %-34s %-4s %-11s [%s in %d-%02d] read %s, true %s; %s\n", qPrintable(j->file),
                         qPrintable(j->half()), qPrintable(kind_name(j->truth.kind)), qPrintable(j->entry->status),
                         j->kept_in.first, j->kept_in.second,
                         qPrintable(figure_text(j->read, Figure(f))), qPrintable(figure_text(j->truth.figures, Figure(f))),
                         qPrintable(reasons_of(*j)));
    }
    const auto list = [&](const char* title, auto which) {
        int n = 0;
        for (const Judged& j : judged) n += which(j) ? 1 : 0;
        std::fprintf(out, "\n%s: %d\n", title, n);
        for (const Judged& j : judged) {
            if (!which(j)) continue;
            std::fprintf(out, "  %-34s %-4s %-11s read %s, true %s; %s\n", qPrintable(j.file), qPrintable(j.half()),
                         qPrintable(kind_name(j.truth.kind)), qPrintable(figures_text(j.read)),
                         qPrintable(figures_text(j.truth.figures)), qPrintable(reasons_of(j)));
        }
    };
    list("OK and wrong", [](const Judged& j) { return j.ok() && !j.right(); });
    list("In review and right", [](const Judged& j) { return !j.ok() && j.right(); });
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
    const auto client = company(truth);

    // File-name order (code points), which the halves count in.
    QStringList files;
    std::set<QString> found;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) {
        if (!fi.fileName().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) continue;
        if (!truth.count(fi.fileName())) {
            std::fprintf(stderr, "%s: not in truth.json, left out\n", qPrintable(fi.fileName()));
            continue;
        }
        files << fi.absoluteFilePath();
        found.insert(fi.fileName());
    }
    std::sort(files.begin(), files.end());
    for (const auto& [file, t] : truth)
        if (!found.count(file)) std::fprintf(stderr, "%s: in truth.json, no such PDF\n", qPrintable(file));

    std::vector<Judged> judged;
    const auto take = [&] {
        while (const auto r = pool.take_in_order()) {
            Judged j;
            j.position = int(judged.size());
            j.file = QFileInfo(files[j.position]).fileName();
            j.truth = truth.at(j.file);
            j.entry = r->entry;
            j.used_ocr = r->info.used_ocr;
            judged.push_back(std::move(j));
        }
    };
    pool.set_waiting(int(files.size()));
    for (const QString& path : files) {
        while (!pool.has_free_lane()) {
            pool.wait_for_result(std::chrono::seconds(1));
            take();
        }
        const auto [year, month] = reading_month(truth.at(QFileInfo(path).fileName()));
        pool.submit({path, {year, month}, {}, QStringLiteral("CHF")});
    }
    while (pool.outstanding() > 0) {
        pool.wait_for_result(std::chrono::seconds(1));
        take();
    }

    for (Judged& j : judged) {
        if (j.entry) j.kept_in = as_the_page_keeps_it(*j.entry, client, reading_month(j.truth));
        judge(j);
    }

    if (json) {
        for (const Judged& j : judged) {
            ojson line;
            line["file"] = j.file;
            line["position"] = j.position;
            line["half"] = j.half();
            line["kind"] = j.truth.kind;
            const auto month_text = [](processor::TargetMonth m) {
                return QStringLiteral("%1-%2").arg(m.first).arg(m.second, 2, 10, QLatin1Char('0'));
            };
            line["read_for"] = month_text(reading_month(j.truth));
            line["kept_in"] = j.entry ? ojson(month_text(j.kept_in)) : ojson(nullptr);
            line["status"] = j.entry ? j.entry->status : QStringLiteral("(cut short)");
            line["ocr"] = j.used_ocr;
            line["right"] = j.right();
            line["read"] = figures_json(j.read);
            line["truth"] = figures_json(j.truth.figures);
            ojson figures;
            for (int f = 0; f < FIGURES; ++f) {
                ojson v;
                v["right"] = j.verdicts[f].right;
                v["read"] = j.verdicts[f].read;
                v["named"] = j.verdicts[f].named;
                figures[FIGURE_NAMES[f]] = v;
            }
            line["figures"] = figures;
            ojson reasons = ojson::array();
            if (j.entry)
                for (const QString& reason : j.entry->review_reasons) reasons.push_back(reason);
            line["reasons"] = reasons;
            std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        }
    }
    print_report(json ? stderr : stdout, folder, judged);
    return 0;
}
