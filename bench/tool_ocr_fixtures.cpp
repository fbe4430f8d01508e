// belvaro-ocr-fixtures OUT [--per-kind N]
//
// Writes till receipts as scans would give them: image-only one-page PDFs
// (no text layer) in OUT (made when missing), N receipts (default 6) for each
// kind of damage and N clean ones, and OUT/truth.json with what each receipt
// really says: file name -> {"brutto", "date", "currency", "kind"}.
//
// The receipts are drawn at 300 dpi in a monospace font at the size of 80 mm
// and 58 mm thermal paper: header, date and time, items, total, payment and
// VAT table, Swiss ones in CHF and German ones in EUR, their figures drawn
// from a fixed seed, so the same call always writes the same set. Each draft
// is first read by the recogniser from its own text; a draft it would not
// read right and OK is drawn anew, so what goes wrong later comes from the
// damage, not from the layout. The damage is done by ImageMagick's `convert`
// (blur, noise, low contrast, faded thermal print, JPEG at low quality,
// show-through of another receipt, the receipt small on an A4 page scanned
// at 150-200 dpi, a slight rotation); the damaged image is put on a PDF page
// of its own size (A4 for the A4 scans). The input of belvaro-ocr-trust.
#include "config.h"
#include "extractor/receipt.h"
#include "json_util.h"
#include "processor.h"
#include "tool_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

using namespace belvaro;

namespace {

const char* const USAGE = "belvaro-ocr-fixtures OUT [--per-kind N]";

// The one seed behind the whole set: another value gives other receipts and other damage.
constexpr std::uint32_t SEED = 20260403;
// Pixels per inch of the undamaged drawing; millimetres become pixels as mm / 25.4 * DPI, so 80 mm
// is 945 pixels.
constexpr double DPI = 300.0;

// ------------------------------------------------------------ random draws

// Draws that give the same numbers with every standard library (the
// distributions of <random> may differ between them).
class Draw {
public:
    // Each draw moves the one generator on, so adding, removing or reordering a draw anywhere
    // changes what is drawn after it.
    explicit Draw(std::uint32_t seed) : gen_(seed) {}
    // Gives 0 to n - 1; n must be positive, since 0 would divide by zero.
    int below(int n) { return int(gen_() % std::uint32_t(n)); }
    // Both ends are included, and hi must not be below lo: between(1, 5) is 1 + below(5).
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // The divisor is 2 to the power 32, one more than the generator's largest value, so the
    // fraction stays below 1.
    double real(double lo, double hi) { return lo + (hi - lo) * double(gen_()) / 4294967296.0; }
    bool chance(int percent) { return below(100) < percent; }
    // The vector must not be empty. The result refers into it, so a temporary vector is fine only
    // when the value is copied within the same statement.
    template <typename T>
    const T& pick(const std::vector<T>& v) {
        return v[size_t(below(int(v.size())))];
    }
    // A raw draw, handed to convert as its noise seed so that the noise follows from SEED as well.
    std::uint32_t seed() { return gen_(); }

private:
    std::mt19937 gen_;
};

// ------------------------------------------------------------ the receipt

struct Line {
    QString text;
    bool bold = false;
};

// The printed lines together with the figures they were made from. cents, date and currency are
// what truth.json later records, so they must be set from the same values as the text.
struct Draft {
    std::vector<Line> lines;
    int width = 42;  // characters per line: 42 on 80 mm paper, 32 on 58 mm
    // The gross total, kept in whole cents so that sums and comparisons are exact.
    qint64 cents = 0;
    QDate date;
    QString currency;
};

struct Shop {
    // The generator for Swiss receipts tests the name: one that starts with "Hotel" gets overnight
    // lines instead of shop articles.
    QString name, street, city;
};

struct Article {
    QString name;
    // Both ends can be drawn.
    int lo, hi;  // price range in cents
    // The order belongs to each generator's own rates array: 0 is 2.6% on a Swiss receipt but 7%
    // on a German one.
    int rate;    // index into the country's VAT rates
};

// Expects cents of zero or more: 1205 with a comma becomes "12,05". There is no thousands
// separator.
QString money(qint64 cents, QChar point) {
    return QStringLiteral("%1%2%3").arg(cents / 100).arg(point).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Fills the line to exactly width characters with right flush at the end; right must be shorter
// than width. At width 32 and "12.50", room is 26, so a longer name is cut there and one space
// still parts it from the amount.
QString row(const QString& left, const QString& right, int width) {
    const int room = width - int(right.size()) - 1;
    const QString l = left.size() > room ? left.left(room) : left;
    return l + QString(width - int(l.size()) - int(right.size()), QLatin1Char(' ')) + right;
}

// An odd remainder goes to the right: "3011 Bern" at width 32 gets 11 spaces. Text wider than the
// line is left uncut and starts at column 0.
QString centred(const QString& s, int width) {
    const int pad = std::max(0, (width - int(s.size())) / 2);
    return QString(pad, QLatin1Char(' ')) + s;
}

// Columns right-aligned at the given end positions.
QString columns(const std::vector<std::pair<QString, int>>& cells) {
    QString out;
    for (const auto& [text, end] : cells) {
        // A cell starts where its last character lands on end, but at least one space after the
        // previous cell. "8.1%" with end 5 starts at column 1. A cell that is too wide pushes
        // itself to the right instead of running into its neighbour.
        const int start = std::max(int(out.size()) + (out.isEmpty() ? 0 : 1), end - int(text.size()));
        out += QString(start - int(out.size()), QLatin1Char(' ')) + text;
    }
    return out;
}

// The VAT contained in a gross amount, rounded to the nearest cent: 1000 at 8.1% is 8100 / 108.1 =
// 74.93, so 75.
qint64 vat_of(qint64 gross, double rate) { return std::llround(double(gross) * rate / (100.0 + rate)); }

QString rate_text(double rate, QChar point) {
    // Whole rates lose their decimals, so 19.0 reads "19%" while 2.6 reads "2.6%".
    QString s = std::floor(rate) == rate ? QString::number(int(rate)) : QString::number(rate, 'f', 1);
    if (point != QLatin1Char('.')) s.replace(QLatin1Char('.'), point);
    return s + QLatin1Char('%');
}

// The short form prints 3 April 2026 as "03.04.26", so the century has to be inferred by whoever
// reads it.
QString date_text(const QDate& d, bool short_year) {
    return d.toString(short_year ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM.yyyy"));
}

// Stopping at day 28 keeps the date valid in February too.
QDate draw_date(Draw& r) { return QDate(2026, r.between(1, 6), r.between(1, 28)); }

QString time_text(Draw& r) {
    return QStringLiteral("%1:%2").arg(r.between(7, 21), 2, 10, QLatin1Char('0')).arg(r.between(0, 59), 2, 10, QLatin1Char('0'));
}

// The items: 1 to 5 lines, a quantity now and then; returns the cents per rate.
std::map<int, qint64> draw_items(Draw& r, const std::vector<Article>& articles, QChar point, const QString& suffix,
                                 int width, std::vector<Line>& out) {
    // The map is sorted by rate index, which later fixes the order of the rows in the VAT table.
    std::map<int, qint64> per_rate;
    const int n = r.between(1, 5);
    for (int i = 0; i < n; ++i) {
        const Article& a = r.pick(articles);
        // One item in four is bought two or three times.
        const int qty = r.chance(25) ? r.between(2, 3) : 1;
        // The integer division drops the price to a multiple of five cents, 437 to 435; in 30 of
        // 100 cases up to four cents are put back on top.
        const qint64 unit = r.between(a.lo, a.hi) / 5 * 5 + (r.chance(30) ? r.between(0, 4) : 0);
        const qint64 price = unit * qty;
        // Only the quantity and the line price are printed; the unit price does not appear on the
        // receipt.
        const QString name = qty > 1 ? QStringLiteral("%1x %2").arg(qty).arg(a.name) : a.name;
        out.push_back({row(name, money(price, point) + suffix, width)});
        // Adds the same price that was printed, so the total matches the item lines to the cent.
        per_rate[a.rate] += price;
    }
    return per_rate;
}

// Prints the cash given and the change. Both are amounts near the total that a reader of the
// receipt has to tell apart from it. cur is put directly before the figures and may be empty.
void cash_lines(Draw& r, qint64 total, const QString& cash, const QString& change, QChar point, const QString& cur,
                int width, std::vector<Line>& out) {
    static const std::vector<qint64> notes{500, 1000, 2000, 5000, 10000, 20000};
    qint64 paid = 0;
    if (r.chance(35)) {
        // Rounds up to full hundreds and adds up to two more: 1234 becomes 1300, 1400 or 1500.
        paid = (total + 99) / 100 * 100 + r.between(0, 2) * 100;  // coins: the next francs up
    } else {
        // The list must stay in rising order, since the first value above the total is taken: 1234
        // is paid with 2000.
        for (const qint64 note : notes) {
            if (note > total) {
                paid = note;
                break;
            }
        }
        // Reached from a total of 20000 upwards, where no single note is larger: 23450 is paid
        // with 30000.
        if (paid == 0) paid = (total / 10000 + 1) * 10000;
    }
    // Happens only in the first case with a total of full hundreds, such as 1300 paid with 1300.
    // The extra 500 keeps the change line from showing zero.
    if (paid == total) paid += 500;
    out.push_back({row(cash, cur + money(paid, point), width)});
    out.push_back({row(change, cur + money(paid - total, point), width)});
}

// Builds one Swiss receipt from top to bottom: header, date, items, total, payment, VAT. The
// printed figures and the truth come from the same variables. Whether the recogniser can read the
// result is left to reads_right.
Draft swiss_draft(Draw& r) {
    static const std::vector<Shop> shops{
        {"Bäckerei Kohler AG", "Marktgasse 12", "3011 Bern"},
        {"Café Lindenhof", "Pfalzgasse 4", "8001 Zürich"},
        {"Kiosk Bahnhofplatz", "Bahnhofplatz 1", "6003 Luzern"},
        {"Papeterie Zumstein", "Spalenberg 22", "4051 Basel"},
        {"Drogerie Wyss", "Hauptstrasse 58", "4500 Solothurn"},
        {"Restaurant Bären", "Dorfstrasse 3", "3800 Interlaken"},
        {"Metzgerei Brunner", "Obergasse 15", "8400 Winterthur"},
        {"Hotel Alpenblick", "Seestrasse 40", "6600 Locarno"},
        {"Blumen Egli GmbH", "Rathausgasse 7", "5000 Aarau"},
    };
    static const std::vector<Article> food{
        {"Gipfeli", 140, 190, 0},        {"Brot hell 500g", 320, 480, 0}, {"Mineral 5dl", 190, 350, 0},
        {"Sandwich Schinken", 590, 890, 0}, {"Äpfel 1kg", 350, 520, 0},   {"Zeitung", 350, 450, 0},
        {"Schokolade", 180, 390, 0},     {"Blumenstrauss", 1500, 4500, 0},
    };
    static const std::vector<Article> other{
        {"Kaffee crème", 420, 590, 1},   {"Tagesmenü", 1850, 2650, 1},  {"Cappuccino", 480, 620, 1},
        {"Schreibblock A4", 390, 790, 1}, {"Kugelschreiber", 250, 1290, 1}, {"Duschgel", 390, 890, 1},
        {"Zahnpasta", 290, 650, 1},      {"Mineral 3dl", 380, 520, 1},   {"Parkticket", 300, 1200, 1},
    };
    static const std::vector<Article> lodging{
        {"Übernachtung", 9500, 21000, 2}, {"Frühstück", 1800, 2800, 2}, {"Minibar", 400, 1800, 1},
    };
    // Indexed by Article::rate and by the keys of per_rate, so the order here also puts 3.8% last
    // in a VAT table.
    static const double rates[] = {2.6, 8.1, 3.8};

    Draft d;
    d.currency = QStringLiteral("CHF");
    // About a third of the receipts are on the narrow 58 mm paper; draw() tells the paper from
    // this number.
    d.width = r.chance(35) ? 32 : 42;
    const Shop& shop = r.pick(shops);
    const bool hotel = shop.name.startsWith(QLatin1String("Hotel"));
    const int w = d.width;
    auto& out = d.lines;
    out.push_back({centred(shop.name, w), true});
    out.push_back({centred(shop.street, w)});
    out.push_back({centred(shop.city, w)});
    if (r.chance(50))
        out.push_back({centred(QStringLiteral("Tel. 0%1 %2 %3 %4").arg(r.between(21, 91)).arg(r.between(200, 999))
                                   .arg(r.between(10, 99)).arg(r.between(10, 99)), w)});
    out.push_back({});
    // The full date is kept as the truth even where the paper shows only two digits of the year.
    d.date = draw_date(r);
    const bool short_year = r.chance(30);
    const QString time = time_text(r);
    // Three places for the date: before the till number, behind a label, or on its own line below
    // a receipt number, which is one more figure to confuse it with.
    switch (r.below(3)) {
        case 0: out.push_back({date_text(d.date, short_year) + QStringLiteral(" ") + time +
                               QStringLiteral("  Kasse %1").arg(r.between(1, 4))});
            break;
        case 1: out.push_back({QStringLiteral("Datum: ") + date_text(d.date, short_year) + QStringLiteral("  ") + time});
            break;
        default: out.push_back({QStringLiteral("Beleg %1").arg(r.between(1000, 9999))});
            out.push_back({date_text(d.date, short_year) + QStringLiteral("   ") + time});
    }
    out.push_back({QString(w, QLatin1Char('-'))});
    std::map<int, qint64> per_rate;
    if (hotel) {
        // The night costs full francs: a draw of 12345 becomes 12300.
        per_rate[2] += r.between(9500, 21000) / 100 * 100;
        out.push_back({row(QStringLiteral("Übernachtung 1 Nacht"), money(per_rate[2], '.'), w)});
        if (r.chance(50)) {
            // The minibar is in steps of ten cents and falls under index 1, so a hotel receipt can
            // show two VAT rates.
            const qint64 bar = r.between(400, 1800) / 10 * 10;
            per_rate[1] += bar;
            out.push_back({row(QStringLiteral("Minibar"), money(bar, '.'), w)});
        }
    } else {
        // Joining both lists lets one receipt mix articles at 2.6% and 8.1%.
        std::vector<Article> articles = food;
        articles.insert(articles.end(), other.begin(), other.end());
        per_rate = draw_items(r, articles, '.', {}, w, out);
    }
    qint64 total = 0;
    for (const auto& [rate, cents] : per_rate) total += cents;
    d.cents = total;
    out.push_back({QString(w, QLatin1Char('-'))});
    // Two of the five wordings leave out the currency, and no other line of a Swiss receipt names
    // CHF. reads_right therefore has to accept an empty currency as CHF.
    static const std::vector<QString> total_words{"TOTAL CHF", "Total CHF", "Total", "Zu zahlen CHF", "TOTAL"};
    out.push_back({row(r.pick(total_words), money(total, '.'), w), true});
    // A card or TWINT line repeats the total exactly, while a cash payment brings in two other
    // amounts.
    switch (r.below(4)) {
        case 0: cash_lines(r, total, QStringLiteral("Bar"), QStringLiteral("Rückgeld"), '.', {}, w, out); break;
        case 1: out.push_back({row(QStringLiteral("VISA"), money(total, '.'), w)}); break;
        case 2: out.push_back({row(QStringLiteral("Mastercard"), money(total, '.'), w)}); break;
        default: out.push_back({row(QStringLiteral("TWINT"), money(total, '.'), w)});
    }
    out.push_back({});
    // The chance is drawn only when there is a single rate; a receipt with two rates goes straight
    // on to the table.
    if (per_rate.size() == 1 && r.chance(60)) {
        // Small receipts often name the rate only.
        const QString rate = rate_text(rates[per_rate.begin()->first], '.');
        // Gives "inkl. MWST 8.1%" or "MWST 8.1% inkl."; no VAT amount is printed in this short
        // form.
        out.push_back({r.chance(50) ? QStringLiteral("inkl. MWST ") + rate : QStringLiteral("MWST ") + rate +
                                                                                 QStringLiteral(" inkl.")});
        out.push_back({});
        out.push_back({centred(QStringLiteral("Vielen Dank!"), w)});
        out.push_back({centred(QStringLiteral("MWST-Nr. CHE-%1.%2.%3").arg(r.between(100, 999)).arg(r.between(100, 999))
                                   .arg(r.between(100, 999)), w)});
        return d;
    }
    const bool net_columns = r.chance(40);
    // End positions for columns(), seven characters apart. That leaves a space before amounts of
    // up to six characters, such as "210.00". At width 32 they are 18, 25 and 32.
    const int e2 = w - 14, e3 = w - 7, e4 = w;
    if (net_columns) {
        out.push_back({columns({{QStringLiteral("MWST"), 4}, {QStringLiteral("Netto"), e2}, {QStringLiteral("MWST"), e3},
                                {QStringLiteral("Brutto"), e4}})});
    } else {
        out.push_back({columns({{QStringLiteral("MWST-Satz"), 9}, {QStringLiteral("Brutto"), e3}, {QStringLiteral("MWST"), e4}})});
    }
    for (const auto& [index, gross] : per_rate) {
        const double rate = rates[index];
        // Worked out once on the sum per rate, not per item. The net is then gross minus VAT, so
        // each row adds up: 1850 at 8.1% gives 139 VAT and 1711 net.
        const qint64 vat = vat_of(gross, rate);
        if (net_columns) {
            out.push_back({columns({{rate_text(rate, '.'), 5}, {money(gross - vat, '.'), e2}, {money(vat, '.'), e3},
                                    {money(gross, '.'), e4}})});
        } else {
            out.push_back({columns({{rate_text(rate, '.'), 5}, {money(gross, '.'), e3}, {money(vat, '.'), e4}})});
        }
    }
    out.push_back({});
    out.push_back({centred(QStringLiteral("Vielen Dank!"), w)});
    out.push_back({centred(QStringLiteral("MWST-Nr. CHE-%1.%2.%3").arg(r.between(100, 999)).arg(r.between(100, 999))
                               .arg(r.between(100, 999)), w)});
    return d;
}

// The German counterpart of swiss_draft, with a decimal comma and a class letter after each price.
// It has no short form: the VAT table with its net column is printed on each receipt.
Draft german_draft(Draw& r) {
    static const std::vector<Shop> shops{
        {"Bäckerei Schmitt GmbH", "Hauptstr. 5", "79539 Lörrach"},
        {"Drogerie Hofmann", "Marktplatz 9", "78462 Konstanz"},
        {"Gasthaus Krone", "Kirchgasse 2", "79098 Freiburg"},
        {"Getränke Huber", "Lindenweg 14", "79576 Weil am Rhein"},
        {"Buchhandlung Lehmann", "Rosenstr. 21", "78224 Singen"},
        {"Tankstelle Müller", "B 317 Nr. 3", "79650 Schopfheim"},
    };
    static const std::vector<Article> articles{
        {"Brezel", 80, 140, 0},          {"Bauernbrot", 290, 460, 0},  {"Milch 1L", 99, 169, 0},
        {"Kaffee to go", 220, 390, 0},   {"Buch", 999, 2499, 0},       {"Apfelschorle", 149, 289, 1},
        {"Duschgel", 195, 495, 1},       {"Batterien", 399, 899, 1},   {"Schnitzel m. Pommes", 1290, 1890, 1},
        {"Weizenbier 0,5", 390, 490, 1}, {"Super E10", 2500, 7500, 1}, {"Notizbuch", 299, 799, 1},
    };
    static const double rates[] = {7.0, 19.0};
    // Runs parallel to rates: A stands for 7% and B for 19%, both after the item price and in the
    // VAT table, so the two arrays must change together.
    static const char* const classes[] = {"A", "B"};

    Draft d;
    d.currency = QStringLiteral("EUR");
    d.width = r.chance(35) ? 32 : 42;
    const int w = d.width;
    auto& out = d.lines;
    // How the receipt names its currency: "EUR" codes throughout, one "EUR"
    // among "EURO" words, or the euro sign.
    enum Style { Codes, EuroWords, Sign };
    // The cast relies on Style having exactly three values numbered from 0.
    const Style style = Style(r.below(3));
    const Shop& shop = r.pick(shops);
    out.push_back({centred(shop.name, w), true});
    out.push_back({centred(shop.street, w)});
    out.push_back({centred(shop.city, w)});
    out.push_back({});
    d.date = draw_date(r);
    const bool short_year = r.chance(30);
    const QString time = time_text(r);
    if (r.chance(50)) {
        out.push_back({date_text(d.date, short_year) + QStringLiteral(" ") + time +
                       QStringLiteral("  Bon-Nr. %1").arg(r.between(1000, 9999))});
    } else {
        out.push_back({QStringLiteral("Datum ") + date_text(d.date, short_year) + QStringLiteral(" Uhrzeit ") + time});
    }
    out.push_back({QString(w, QLatin1Char('-'))});
    std::map<int, qint64> per_rate;
    const int n = r.between(1, 5);
    for (int i = 0; i < n; ++i) {
        const Article& a = r.pick(articles);
        // Not rounded to five cents as on the Swiss receipts, so a price can end in any digit.
        const qint64 price = r.between(a.lo, a.hi);
        // Yields "1,29 € A" in the sign style and "1,29 A" in the other two. The letter closes the
        // line, so the amount is not the last thing on it.
        const QString amount = money(price, ',') + (style == Sign ? QStringLiteral(" € ") : QStringLiteral(" ")) +
                               QLatin1String(classes[a.rate]);
        out.push_back({row(a.name, amount, w)});
        per_rate[a.rate] += price;
    }
    qint64 total = 0;
    for (const auto& [rate, cents] : per_rate) total += cents;
    d.cents = total;
    out.push_back({QString(w, QLatin1Char('-'))});
    static const std::vector<QString> code_totals{"SUMME EUR", "Summe EUR", "Zu zahlen EUR", "Gesamtbetrag EUR"};
    static const std::vector<QString> sign_totals{"SUMME €", "Summe €", "Zu zahlen €"};
    // The EuroWords style shares the totals with "EUR"; this is its one currency code, as the
    // payment line says "EURO".
    const QString word = style == Sign ? r.pick(sign_totals) : r.pick(code_totals);
    out.push_back({row(word, money(total, ','), w), true});
    // Empty in the sign style, so there the payment line carries no currency.
    const QString unit = style == Codes ? QStringLiteral("EUR ") : style == EuroWords ? QStringLiteral("EURO ") : QString();
    if (r.chance(50)) {
        cash_lines(r, total, QStringLiteral("Bar"), QStringLiteral("Rückgeld"), ',', unit, w, out);
    } else {
        out.push_back({row(r.chance(50) ? QStringLiteral("EC-Karte") : QStringLiteral("VISA"), unit + money(total, ','), w)});
    }
    out.push_back({});
    out.push_back({columns({{QStringLiteral("MwSt"), 4}, {QStringLiteral("Netto"), w - 14}, {QStringLiteral("Steuer"), w - 7},
                            {QStringLiteral("Brutto"), w}})});
    for (const auto& [index, gross] : per_rate) {
        const double rate = rates[index];
        const qint64 vat = vat_of(gross, rate);
        // The class and rate end at column 6, so "A 7%" and "B 19%" line up at the percent sign.
        out.push_back({columns({{QLatin1String(classes[index]) + QLatin1Char(' ') + rate_text(rate, ','), 6},
                                {money(gross - vat, ','), w - 14}, {money(vat, ','), w - 7}, {money(gross, ','), w}})});
    }
    out.push_back({});
    if (style == EuroWords) out.push_back({centred(QStringLiteral("Alle Preise in EURO"), w)});
    out.push_back({centred(QStringLiteral("Vielen Dank für Ihren Einkauf"), w)});
    out.push_back({centred(QStringLiteral("USt-IdNr. DE%1").arg(r.between(100000000, 999999999)), w)});
    return d;
}

// Keeps the padding spaces, so the recogniser gets the columns as they are laid out on paper. Bold
// type is lost.
QString draft_text(const Draft& d) {
    QStringList lines;
    for (const Line& l : d.lines) lines << l.text;
    return lines.join(QLatin1Char('\n'));
}

// Whether the recogniser reads the draft's own text right and OK: its gross,
// date and currency, with a status ok for the draft's month.
bool reads_right(const Draft& d) {
    // The target is the draft's own month, so a correctly read date cannot count as lying outside
    // it.
    const processor::TargetMonth month{d.date.year(), d.date.month()};
    const extractor::Receipt rec = extractor::build_receipt(draft_text(d), {1}, month);
    const EntryPtr entry = processor::receipt_to_entry(rec, QStringLiteral("draft.pdf"), QString());
    // CHF and an empty currency mean the same here: CHF is emptied before classify, and an empty
    // value is turned back into CHF for the comparison.
    if (entry->currency == QLatin1StringView("CHF")) entry->currency.clear();
    const auto [status, reasons] = processor::classify(*entry, month);
    const QString currency = entry->currency.isEmpty() ? QStringLiteral("CHF") : entry->currency;
    const auto date = entry->date();
    // The gross is rounded to cents before it is compared, because a double such as 1.15 times 100
    // lands just below 115. A missing date fails the test before it is dereferenced.
    return status == Status::OK && std::llround(entry->brutto * 100.0) == d.cents && date && date->date == d.date &&
           currency == d.currency;
}

// ------------------------------------------------------------ drawing

QImage draw(const Draft& d) {
    const bool wide = d.width == 42;
    // 80 mm gives 945 pixels and 58 mm gives 685. The printed area is narrower, 72 or 48 mm, and
    // the rest becomes the side margins.
    const int paper = int(std::lround((wide ? 80.0 : 58.0) / 25.4 * DPI));
    const double print = (wide ? 72.0 : 48.0) / 25.4 * DPI;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    // A trial size: the width of a digit is measured at 100 pixels and then scaled to the printed
    // area.
    font.setPixelSize(100);
    const double advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    // Rounded down so that a full line does not exceed the printed area. If a digit is 60 pixels
    // wide at the trial size, 42 characters on 850.4 pixels give 33.7, so 33.
    font.setPixelSize(int(std::floor(100.0 * print / (advance * d.width))));
    const QFontMetricsF metrics(font);
    const double line = font.pixelSize() * 1.3;
    // Measured again at the final size, so what the rounding left over is shared by both margins.
    const double left = (paper - metrics.horizontalAdvance(QLatin1Char('0')) * d.width) / 2.0;
    const double top = 8.0 / 25.4 * DPI;
    // The image grows with the number of lines, with 8 mm of blank paper above them and 14 mm at
    // the bottom.
    const int height = int(top + line * double(d.lines.size()) + 14.0 / 25.4 * DPI);
    QImage image(paper, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    // drawText places the baseline, so the first line is moved down by the ascent to keep its
    // letters below the margin.
    double y = top + metrics.ascent();
    for (const Line& l : d.lines) {
        QFont f = font;
        f.setBold(l.bold);
        p.setFont(f);
        p.drawText(QPointF(left, y), l.text);
        y += line;
    }
    // Painting has to be finished before the image is converted and returned.
    p.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// ------------------------------------------------------------ damage

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Each name is also a file name prefix and the "kind" in truth.json. A name without a branch in
// damage() would come out merely converted to grey. New names belong at the end: one put earlier
// shifts the draws of the kinds after it.
const QStringList KINDS{"clean", "blur", "noise", "contrast", "faded", "jpeg", "showthrough", "a4small", "rotate"};

// The arguments go to the program without a shell, so parentheses and percent signs need no
// quoting. A start, a run or an exit that goes wrong ends in a Failure, which stops the whole run
// in main.
void run_convert(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(30000)) throw Failure("convert did not start: " + p.errorString().toStdString());
    if (!p.waitForFinished(300000)) {
        p.kill();
        // Waits for the killed process to be gone before its QProcess object is destroyed.
        p.waitForFinished();
        throw Failure("convert took too long");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw Failure("convert failed: " + QString::fromUtf8(p.readAllStandardError()).trimmed().toStdString() +
                      "\n  convert " + args.join(QLatin1Char(' ')).toStdString());
}

// Uses a decimal point whatever the locale, as convert expects in its arguments.
QString num(double v) { return QString::number(v, 'f', 2); }

struct Damaged {
    QString image;    // the file convert wrote
    // Turns the pixels of the image back into a paper size in write_pdf, so a branch that rescales
    // the image has to adjust it.
    double dpi = DPI;
    // Puts the image on a standard A4 page instead of one computed from its pixels.
    bool a4 = false;
};

// The damage of one kind on the receipt image `clean` (a PNG in `work`),
// its strength drawn from `r`; `back` is another receipt for show-through.
Damaged damage(const QString& kind, const QString& program, const QString& clean, const QString& back,
               const QSize& size, Draw& r, const QDir& work, int serial) {
    // Drawn for each damaged receipt, including the kinds that add no noise.
    const QString seed = QString::number(r.seed() % 100000);
    const QString geometry = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    Damaged out;
    out.image = work.filePath(QStringLiteral("damaged-%1.png").arg(serial));
    // The order of the arguments matters: convert applies an operation to the images read so far,
    // and a setting such as -seed or -attenuate only to what follows it.
    QStringList a{clean};
    if (kind == QLatin1StringView("blur")) {
        // A radius of 0 lets ImageMagick choose one that fits the sigma after the "x".
        a << "-blur" << QStringLiteral("0x%1").arg(num(r.real(2.2, 3.2)));
    } else if (kind == QLatin1StringView("noise")) {
        // Two layers of noise, each with its own strength: a Gaussian grain over the page, then
        // weaker impulse noise of single stray pixels.
        a << "-seed" << seed << "-attenuate" << num(r.real(0.5, 1.1)) << "+noise" << "Gaussian"
          << "-attenuate" << num(r.real(0.1, 0.25)) << "+noise" << "Impulse";
    } else if (kind == QLatin1StringView("contrast")) {
        // +level squeezes the greys into a narrow band. With dark at 34 and a span of 28, black
        // becomes 34% grey and white only 62%.
        const int dark = r.between(34, 42);
        a << "+level" << QStringLiteral("%1%,%2%").arg(dark).arg(dark + r.between(28, 36)) << "-seed" << seed
          << "-attenuate" << num(r.real(0.4, 0.7)) << "+noise" << "Gaussian";
    } else if (kind == QLatin1StringView("faded")) {
        // Thermal paper fades to a light grey, more at one end than at the other.
        a << "+level" << QStringLiteral("%1%,100%").arg(r.between(50, 58)) << "("
          << "-size" << geometry << QStringLiteral("gradient:gray%1-gray%2").arg(r.between(0, 8)).arg(r.between(42, 56))
          << ")" << "-compose" << "Screen" << "-composite" << "-blur" << "0x0.8" << "-seed" << seed
          << "-attenuate" << "0.5" << "+noise" << "Gaussian";
    } else if (kind == QLatin1StringView("jpeg")) {
        // A phone picture sent on at half the size and a low quality.
        out.image = work.filePath(QStringLiteral("damaged-%1.jpg").arg(serial));
        // Half the pixels at half the resolution keep the paper size, so the PDF page is still
        // about 80 or 58 mm wide.
        out.dpi = DPI / 2.0;
        a << "-resize" << "50%" << "-quality" << QString::number(r.between(5, 10));
    } else if (kind == QLatin1StringView("showthrough")) {
        // The back of the paper: another receipt, mirrored, soft and faint.
        a << "(" << back << "-flop" << "-blur" << "0x1.2" << "-fill" << "white" << "-colorize"
          << QStringLiteral("%1%").arg(r.between(48, 64)) << "-background" << "white" << "-extent" << geometry << ")"
          << "-compose" << "Multiply" << "-composite" << "-seed" << seed << "-attenuate" << "0.5" << "+noise"
          << "Gaussian";
    } else if (kind == QLatin1StringView("a4small")) {
        // A flatbed scan of the whole glass at 150-200 dpi, saved as JPEG.
        const int dpi = r.pick(std::vector<int>{150, 150, 175, 200});
        // At 150 dpi the page is 1240 by 1754 pixels.
        const QSize page(int(std::lround(210.0 / 25.4 * dpi)), int(std::lround(297.0 / 25.4 * dpi)));
        const double scale = dpi / DPI;
        // Keeps the receipt 20 pixels from the edges. At 150 dpi an 80 mm receipt is 472 pixels
        // wide, so x runs from 20 to 748. The lower limit of 21 keeps the range valid should the
        // receipt nearly fill the page.
        const int x = r.between(20, std::max(21, page.width() - int(size.width() * scale) - 20));
        const int y = r.between(20, std::max(21, page.height() - int(size.height() * scale) - 20));
        out.image = work.filePath(QStringLiteral("damaged-%1.jpg").arg(serial));
        // Replaces the list begun above, because the empty page must come first and the receipt is
        // laid onto it. Darken keeps the darker pixel, so the white paper takes on the light grey
        // of the page and only the print stands out.
        a = QStringList{"-size", QStringLiteral("%1x%2").arg(page.width()).arg(page.height()), "xc:gray96", "(",
                        clean, "-resize", QStringLiteral("%1%").arg(num(scale * 100.0)), ")", "-geometry",
                        QStringLiteral("+%1+%2").arg(x).arg(y), "-compose", "Darken", "-composite", "-blur",
                        QStringLiteral("0x%1").arg(num(r.real(0.7, 1.0))), "-seed", seed, "-attenuate", "0.4",
                        "+noise", "Gaussian", "-quality", QString::number(r.between(20, 40))};
        out.dpi = dpi;
        out.a4 = true;
    } else if (kind == QLatin1StringView("rotate")) {
        // One to three degrees in either direction. convert enlarges the image to hold the turned
        // corners and fills them with white.
        const double angle = r.real(1.0, 3.0) * (r.chance(50) ? 1.0 : -1.0);
        a << "-background" << "white" << "-rotate" << num(angle) << "-blur" << QStringLiteral("0x%1").arg(num(r.real(0.8, 1.4)));
    }
    // The output name has to be the last argument; its ending, png or jpg, decides the format.
    a << "-colorspace" << "Gray" << out.image;
    run_convert(program, a);
    return out;
}

void write_pdf(const QString& path, const Damaged& d) {
    // The image is read back from disk, so its size is the one convert produced, also after a
    // rotation or a resize.
    QImage image(d.image);
    if (image.isNull()) throw Failure("cannot read " + d.image.toStdString());
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("belvaro-ocr-fixtures"));
    const QSizeF mm(image.width() / d.dpi * 25.4, image.height() / d.dpi * 25.4);
    // ExactMatch keeps Qt from replacing the computed size with a standard paper size close to it.
    writer.setPageSize(d.a4 ? QPageSize(QPageSize::A4) : QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Width and height of the writer are counted in this resolution. With the margins at zero the
    // image covers the whole page at about one pixel per dot.
    writer.setResolution(int(d.dpi));
    QPainter p;
    if (!p.begin(&writer)) throw Failure("cannot write " + path.toStdString());
    p.drawImage(QRectF(0, 0, writer.width(), writer.height()), image);
    if (!p.end()) throw Failure("cannot write " + path.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = answer_options(argc, argv, USAGE, {"--per-kind"})) return *answered;
    // The platform is chosen when the application object is constructed, so this has to come
    // first; the numeric locale is set after it, because Qt on Unix reads the locale from the
    // environment there.
    prefer_offscreen();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    QStringList args = app.arguments();
    int per_kind = 6;
    // i moves on only past arguments that are kept. After a removal the next argument has slid
    // into place i, so the option may stand before or after OUT, and the last one given wins.
    for (qsizetype i = 1; i < args.size();) {
        if (args[i] != QLatin1StringView("--per-kind")) {
            ++i;
            continue;
        }
        // A missing value is treated like one out of range: both give no number and end in the
        // usage error.
        const auto n = i + 1 < args.size() ? whole_number(args[i + 1], 1, 100) : std::nullopt;
        if (!n) return usage_error("--per-kind must be 1-100", USAGE);
        per_kind = *n;
        args.remove(i, 2);
    }
    if (args.size() != 2) return usage_error("wrong number of arguments", USAGE);
    // Looked up before OUT is created, so a run without ImageMagick leaves no folder behind.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        std::fprintf(stderr, "ImageMagick's convert is missing (Debian: apt-get install imagemagick)\n");
        return 1;
    }
    const QString out_path = args[1];
    if (QFileInfo(out_path).exists() && !QFileInfo(out_path).isDir()) return usage_error("OUT is no folder", USAGE);
    // Also succeeds when the folder is already there; files of the same names in it are
    // overwritten.
    if (!QDir().mkpath(out_path)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out_path));
        return 1;
    }
    const QDir out(out_path);
    QTemporaryDir sandbox;
    // Holds the drawings and the damaged images. It is removed with its contents when main
    // returns, also after a failure.
    QTemporaryDir work;
    if (!sandbox.isValid() || !work.isValid()) return usage_error("no temporary folder", USAGE);
    // The settings have to be in place before next_draft first asks reads_right.
    use_default_settings(sandbox, QStringLiteral("belvaro-ocr-fixtures"));
    publish_recognition_settings(get_config());

    Draw r(SEED);
    int redrawn = 0;
    // Draws until a draft passes reads_right. The currency is settled by the caller beforehand, so
    // rejected drafts do not shift the share of euro receipts.
    const auto next_draft = [&](bool euro) {
        for (int tries = 0; tries < 100; ++tries) {
            Draft d = euro ? german_draft(r) : swiss_draft(r);
            if (reads_right(d)) return d;
            ++redrawn;
        }
        // After 100 rejected drafts in a row the run stops instead of looping on, for instance
        // when a change to the recogniser makes it refuse a whole layout.
        throw Failure("no draft reads right");
    };

    ojson truth = ojson::object();
    int serial = 0;
    try {
        for (const QString& kind : KINDS) {
            for (int i = 1; i <= per_kind; ++i) {
                // Counts across the kinds, which keeps the file names in the work folder unique;
                // at the end it is the number of receipts written.
                ++serial;
                // About a third of the receipts are German ones in euros.
                const Draft d = next_draft(r.chance(35));
                // Numbered within the kind with at least two digits, such as "blur-03.pdf"; the
                // hundredth simply gets three.
                const QString name = QStringLiteral("%1-%2.pdf").arg(kind).arg(i, 2, 10, QLatin1Char('0'));
                const QImage image = draw(d);
                const QString clean = work.filePath(QStringLiteral("clean-%1.png").arg(serial));
                if (!image.save(clean)) throw Failure("cannot write " + clean.toStdString());
                QString back;
                if (kind == QLatin1StringView("showthrough")) {
                    back = work.filePath(QStringLiteral("back-%1.png").arg(serial));
                    // The reverse side is a draft of its own and may be in the other currency. It
                    // gets no entry in truth.json, since only the front counts.
                    if (!draw(next_draft(r.chance(35))).save(back)) throw Failure("cannot write " + back.toStdString());
                }
                // A clean receipt bypasses convert, and its drawing goes onto the page as it is.
                const Damaged damaged = kind == QLatin1StringView("clean")
                                            ? Damaged{clean, DPI, false}
                                            : damage(kind, convert, clean, back, image.size(), r, QDir(work.path()), serial);
                write_pdf(out.filePath(name), damaged);
                ojson t;
                t["brutto"] = double(d.cents) / 100.0;
                t["date"] = d.date.toString(Qt::ISODate).toStdString();
                t["currency"] = d.currency.toStdString();
                t["kind"] = kind.toStdString();
                truth[name.toStdString()] = t;
            }
        }
        // Written last, so after a failure in the loop PDFs may lie in OUT without a truth.json
        // that matches them.
        QFile f(out.filePath(QStringLiteral("truth.json")));
        const std::string bytes = dump_json(truth) + "\n";
        // The write goes through a buffer, so a full disk may show up only at the flush; a short
        // write counts as a failure too.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
            !f.flush())
            throw Failure("cannot write " + f.fileName().toStdString());
    } catch (const Failure& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The redrawn count includes drafts rejected for the reverse sides of show-through receipts.
    std::printf("%d receipts written to %s (%d per kind of damage and %d clean; %d drafts drawn anew)\n", serial,
                qPrintable(out.absolutePath()), per_kind, per_kind, redrawn);
    return 0;
}
