// Writes the seed corpora below a folder (fuzz/corpus/ when checked in):
// one sub-folder per fuzz target, filled with files that the program's own
// writers and the tests' fixture generators make.
//   belvaro_fuzz_corpus OUT_DIR
#include "config.h"
#include "extractor_fixtures.h"
#include "hostile_pdfs.h"
#include "project.h"
#include "receipt_pages.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "workspace/workspace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace belvaro;

namespace {

// Set by main before any seed function runs; place() resolves every target's folder against it.
QDir g_out;

// Creates the target's sub-folder on demand, parents included, so a new target needs no
// preparation: its first put() makes the folder.
QString place(const char* target, const char* name) {
    QDir dir(g_out.filePath(QString::fromLatin1(target)));
    QDir().mkpath(dir.path());
    return dir.filePath(QString::fromLatin1(name));
}

// Opening with WriteOnly truncates, so a second run replaces a seed of the same name, while files
// that are no longer made stay in the folder. A short write counts as a failure, and any failure
// ends the whole run with status 1.
void put(const char* target, const char* name, const QByteArray& bytes) {
    QFile f(place(target, name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

QByteArray read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return f.readAll();
}

// Order and number matter: pdf_seeds() takes the first two as pages, json_seeds() the first three
// as the entries' raw text, and text_seeds() numbers them all from 1. New texts are best added at
// the end, so that existing seeds keep their names.
const char* const kReceiptTexts[] = {
    "Coop Supermarkt Bern\nCHE-116.268.023 MWST\nMilch 1l 1.95\nBrot 3.40\nTotal CHF 5.35\n"
    "MWST-Satz Betrag MWST\n2.6% 5.35 0.14\nBezahlt mit Debitkarte\n12.05.2026 17:42 Kasse 3",
    "Restaurant Zum Löwen\n14.05.2026 20:15\n2x Tagesmenu 39.00\nTotal CHF 48.00\n"
    "inkl. 8.1% MWST 3.60\nVisa CHF 52.00",
    "SBB CFF FFS\nBillett Bern - Zürich\nPreis CHF 1'234.50\nMwSt 8,1 % 92.56\n2026-05-03",
    "Hotel Adler\nÜbernachtung 2 Nächte EUR 180,00\nUSt 7% 11,78\nGesamt EUR 180,00\n3. Mai 2026",
    "STORNO CHF 12.50\n15/05/26 09:05",
};

// The fixture generators write to a path, so each PDF is made in the scratch folder first, then
// read back and copied under every target that takes it.
void pdf_seeds(const QString& scratch) {
    using fixtures::Row;
    const QString receipt = QDir(scratch).filePath("receipt.pdf");
    fixtures::write_receipt_pdf(receipt, {{"Migros Bern", ""}, {"12.05.2026 17:42", ""}, {"Brot", "3.40"},
                                          {"Total CHF", "3.40"}, {"MWST 2.6%", "0.09"}});
    const QString pages = QDir(scratch).filePath("pages.pdf");
    fixtures::write_pages_pdf(pages, {QString::fromUtf8(kReceiptTexts[0]), QString::fromUtf8(kReceiptTexts[1])});
    const QString turned = QDir(scratch).filePath("turned.pdf");
    fixtures::write_receipt_pdf(turned, {{"Tankstelle", ""}, {"Total CHF", "80.00"}});
    // Changes the file already written, so it must stand between the writing above and the reading
    // in the loop below.
    fixtures::set_rotation(turned, 90);
    const QString image = QDir(scratch).filePath("image.pdf");
    fixtures::write_image_pdf(image, {{"Kiosk", ""}, {"Total CHF", "4.20"}});
    const QString empty = QDir(scratch).filePath("empty.pdf");
    fixtures::write_empty_pdf(empty);
    for (const char* target : {"process_pdf", "page_text", "receipt_stamp"}) {
        put(target, "receipt.pdf", read(receipt));
        put(target, "pages.pdf", read(pages));
        put(target, "turned.pdf", read(turned));
        put(target, "empty.pdf", read(empty));
    }
    put("process_pdf", "image.pdf", read(image));
    // Files made to cost reading without end or to misbehave, at the size
    // that passes every bound of reading, the saved states only just: those
    // as found in the wild take longer than a fuzz run grants one input
    // under the sanitizers, and the hostile-file test reads them.
    for (const hostile::HostilePdf& pdf : hostile::hostile_pdfs({.seed = true})) {
        // A million bad operands cost the PDF library a million formatted
        // messages, past a fuzz run's time for one input under the sanitizers.
        if (pdf.name == QLatin1String("bad-operands.pdf")) continue;
        // The prefix keeps these apart from the plain seeds in the same folder, as in
        // "hostile-form-chain-12x3.pdf". The array is a named variable because constData() points
        // into it during the loop.
        const QByteArray name = ("hostile-" + pdf.name).toUtf8();
        for (const char* target : {"process_pdf", "page_text"}) put(target, name.constData(), pdf.bytes);
    }
}

void text_seeds() {
    int n = 0;
    // Counts before use, so the names run from receipt-1.txt to receipt-5.txt.
    for (const char* text : kReceiptTexts) put("recognisers", qPrintable(QStringLiteral("receipt-%1.txt").arg(++n)), text);
    put("chart_csv", "semicolon.csv", "Konto;Bezeichnung\n1020;Bank\n2000;Kreditoren\n6570.10;Informatik\n");
    put("chart_csv", "quoted.csv", "\"Nr\",\"Name\"\n\"1000\",\"Kasse, Hauptkasse\"\n\"6640\",\"Reisespesen\"\n");
    put("chart_csv", "tabs.txt", "Klasse 1 Aktiven\n1020\tBank\n6500\tVerwaltung\n");
    // The byte E4 followed by a space is not valid UTF-8, which gives the reader a file in a
    // single-byte encoding. The space also ends the hex escape; a hex digit in its place would be
    // taken into it.
    put("chart_csv", "cp1252.csv", "Konto;Bezeichnung\n6640;Reise \xe4 Verpflegung\n");
    // The source folder is fixed at build time, so the tool needs that tree in place when it runs;
    // without the template, read() ends the run.
    const QDir templates(QStringLiteral(BELVARO_SOURCE_DIR "/vorlagen"));
    put("chart_csv", "kmu_gesellschaft.csv", read(templates.filePath("kmu_gesellschaft.csv")));
}

void json_seeds(const QString& scratch) {
    put("config", "default.json", config_bytes(Config()));
    Config changed;
    changed.vendor_rules.push_back(ojson{{"pattern", "(?i)kiosk"}, {"name", "Kiosk"}, {"mwst", 2.6}});
    changed.ocr_dpi = 200;
    changed.language = QStringLiteral("en");
    put("config", "changed.json", config_bytes(changed));

    Project p;
    p.name = QStringLiteral("Mai 2026");
    p.year = 2026;
    p.month = 5;
    p.output_dir = QStringLiteral("/daten/kunden/muster/perioden/2026-05");
    p.created_at = QStringLiteral("2026-05-01T08:00:00");
    p.updated_at = QStringLiteral("2026-05-31T17:00:00");
    // One project covers three shapes of entry: a plain one, one split over two rates and one in a
    // foreign currency. The index also picks the raw text, so the count may not exceed that of
    // kReceiptTexts.
    for (int i = 0; i < 3; ++i) {
        auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/beleg-%1.pdf").arg(i));
        // Gives 64 times "a", "b" or "c": distinct for each entry and still hexadecimal digits.
        e->file_hash = QString(64, QLatin1Char('a' + i));
        e->source_filename = QStringLiteral("beleg-%1.pdf").arg(i);
        e->set_date(LocalTime{QDate(2026, 5, 10 + i), QTime(12, 30)});
        e->vendor = QStringLiteral("Coop");
        e->brutto = 12.5 + i;
        if (i == 1) {
            e->mwst_rate = -1;
            // The parts add up to this entry's gross amount: 12.5 + 1 = 13.5 = 10.0 + 3.5. A
            // change to one side needs the same change to the other.
            e->splits = {{10.0, 8.1}, {3.5, 2.6}};
        }
        if (i == 2) {
            e->currency = QStringLiteral("EUR");
            e->fx_rate = 0.95;
        }
        e->review_reasons = {QStringLiteral("Datum fehlt")};
        e->raw_text = QString::fromUtf8(kReceiptTexts[i]);
        p.entries.push_back(e);
    }
    put("month", "month.json", p.to_json_bytes());
    // Reuses the same project, so month.json must be written before this. After the cut only the
    // plain first entry is left; closed.json holds neither the split nor the EUR one.
    p.closed_at = QStringLiteral("2026-06-02T09:00:00");
    p.entries.resize(1);
    put("month", "closed.json", p.to_json_bytes());

    // Workspace, client and employee are stored as files of their own, so they are made for real
    // in the scratch folder and the files read back as seeds.
    const QString root = QDir(scratch).filePath("kanzlei");
    Workspace ws = Workspace::open(root);
    ws.firm_name = QStringLiteral("Treuhand Muster AG");
    ws.save();
    put("workspace", "kanzlei.json", read(ws.file()));
    const ClientPtr c = ws.create_client(QStringLiteral("Muster GmbH"), false);
    c->vendor_map.set(QStringLiteral("Coop"), QStringLiteral("5821"));
    c->fx_mode = FxMode::MONTH;
    // A month that is present but has no rates, an edge case for the reader.
    c->fx_monthly.set(QStringLiteral("2026-05"), OrderedMap<double>{});
    // The settings above are made after create_client(), so they reach the seed only through this
    // save.
    c->save();
    put("client", "kunde.json", read(c->file()));
    // Read back without a save() here, so this relies on create_employee() having written the file
    // itself.
    const EmployeePtr e = c->create_employee(QStringLiteral("Anna Muster"), QStringLiteral("17"), QStringLiteral("KS1"));
    put("employee", "mitarbeiter.json", read(e->file()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: belvaro_fuzz_corpus OUT_DIR\n");
        return 2;
    }
    // Must come before the application object, which picks its platform plugin on construction.
    // With "offscreen" the tool runs without a display; a value already set is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    // Lies beside OUT_DIR, not in it, so it never looks like a target's folder: for fuzz/corpus it
    // is fuzz/.corpus-scratch.
    const QString scratch = QDir(g_out.filePath("..")).filePath(".corpus-scratch");
    // put() and read() leave through std::exit on failure, which skips the removal at the end;
    // clearing here keeps an earlier run's workspace out of this one.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    pdf_seeds(scratch);
    text_seeds();
    json_seeds(scratch);
    QDir(scratch).removeRecursively();
    return 0;
}
