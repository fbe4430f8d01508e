// belvaro-make-receipts [--scans] FOLDER COUNT
//
// Writes COUNT one-page receipt PDFs with a text layer into FOLDER (which
// must exist), dated in March 2026: shop receipts, restaurant receipts with
// a tip, train tickets and receipts with a two-rate VAT table, in turn; with
// --scans image-only pages of the same receipts, read by OCR. The input of
// belvaro-read when its reading speed is measured.
#include "tool_settings.h"
#include "../tests/extractor_fixtures.cpp"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <clocale>
#include <cstdio>

namespace {

// Cents must not be negative. The padding makes 1005 come out as "10.05" and not "10.5".
QString amount(int cents) { return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')); }

// The rows depend on i alone, so a run with --scans and one without hold the same receipts for the
// same COUNT. i % 4 picks the layout.
std::vector<fixtures::Row> receipt(int i) {
    const QString date = QStringLiteral("%1.03.2026 %2:%3")
                             .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                             .arg(8 + i % 12, 2, 10, QLatin1Char('0'))
                             .arg(i % 60, 2, 10, QLatin1Char('0'));
    // Totals lie between 10.00 and 99.99: i = 4 gives 1000 + 548, printed as 15.48.
    const int cents = 1000 + (i * 137) % 9000;
    switch (i % 4) {
        case 0:
            // The VAT is taken out of the gross and cut to whole cents: 1548 * 26 / 1026 gives 39,
            // so "0.39".
            return {{"COOP City Bahnhofstrasse", ""}, {"8001 Zürich", ""}, {date, ""},
                    {"Brot", amount(cents / 2)},     {"Milch", amount(cents - cents / 2)},
                    {"Total CHF", amount(cents)},    {"MWST 2.6% " + amount(cents), amount(cents * 26 / 1026)},
                    {"Visa", amount(cents)}};
        case 1:
            // The card is charged 5.00 more than the total, the tip: i = 1 prints Total 11.37 but
            // Mastercard 16.37.
            return {{"Restaurant Sonne AG", ""},      {"Hauptgasse 3, 3011 Bern", ""},
                    {date, ""},                       {"1x Tagesmenü", amount(cents)},
                    {"Total CHF", amount(cents)},     {"MWST 8.1% von " + amount(cents), amount(cents * 81 / 1081)},
                    {"Mastercard", amount(cents + 500)}, {"CHE-123.456.789 MWST", ""}};
        case 2:
            // This layout names the VAT rate without an amount.
            return {{"SBB CFF FFS Billett", ""},     {"Zürich HB - Bern", ""}, {date, ""},
                    {"Halbtax 2. Klasse", ""},       {"Total CHF", amount(cents)},
                    {"inkl. MWST 8.1%", ""},          {"Bezahlt TWINT", amount(cents)}};
        default:
            // Fixed amounts keep the table consistent: 40.00 at 2.6% contains 1.01 and 60.00 at
            // 8.1% contains 4.50. Only the date changes with i.
            return {{"MIGROS Bern Marktgasse", ""},  {date, ""},
                    {"Früchte", amount(4000)},       {"Kosmetik", amount(6000)},
                    {"Total CHF", amount(10000)},    {"MWST-Satz Betrag MWST", ""},
                    {"2.6%  40.00", "1.01"},         {"8.1%  60.00", "4.50"}};
    }
}

const char* const USAGE = "belvaro-make-receipts [--scans] FOLDER COUNT";

int usage(const char* why) { return usage_error(why, USAGE); }

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = answer_options(argc, argv, USAGE, {"--scans"})) return *answered;
    // Must come before the application object, which picks its platform while it is constructed.
    prefer_offscreen();
    QGuiApplication app(argc, argv);
    // Must follow the application object, because Qt on Unix takes the locale from the environment
    // there.
    std::setlocale(LC_NUMERIC, "C");
    QStringList args = app.arguments();
    const bool scans = args.size() > 1 && args[1] == QLatin1StringView("--scans");
    // With the flag gone, FOLDER and COUNT sit at the same positions in both modes.
    if (scans) args.removeAt(1);
    if (args.size() != 3) return usage("wrong number of arguments");
    const QDir folder(args[1]);
    if (!QFileInfo(args[1]).isDir()) return usage("FOLDER is no folder");
    bool ok = false;
    const int count = args[2].toInt(&ok);
    // The highest index is then 99999, which still fits the five digits of the file name.
    if (!ok || count < 1 || count > 100000) return usage("COUNT must be 1-100000");
    for (int i = 0; i < count; ++i) {
        const QString path = folder.filePath(QStringLiteral("beleg-%1.pdf").arg(i, 5, 10, QLatin1Char('0')));
        if (scans) fixtures::write_image_pdf(path, receipt(i));
        else fixtures::write_receipt_pdf(path, receipt(i));
    }
    std::printf("%d receipts written\n", count);
    return 0;
}
