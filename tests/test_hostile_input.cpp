// Hostile input at the edges of the program: files built to break a reader
// (encrypted, huge, truncated, deeply nested, binary, without line breaks).
// Each gives a clear reason or message, loses nothing that was there before,
// and ends without a crash.
#include "config.h"
#include "extractor/ocr.h"
#include "extractor/receipt.h"
#include "extractor_fixtures.h"
#include "files.h"
#include "paths_sandbox.h"
#include "processor.h"
#include "project.h"
#include "workspace/chart_import.h"
#include "workspace/client.h"
#include "workspace/text_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace belvaro {
namespace {

QByteArray receipt_bytes(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("base.pdf"));
    fixtures::write_receipt_pdf(path, {{QStringLiteral("Kiosk Bahnhof Bern"), QString()},
                                       {QStringLiteral("12.05.2026 08:15"), QString()},
                                       {QStringLiteral("Total CHF"), QStringLiteral("4.20")}});
    return *read_file(path);
}

// The receipt changed with qpdf and written again.
QByteArray rewritten(const QByteArray& pdf_bytes, const std::function<void(QPDF&, QPDFWriter&)>& change) {
    QPDF pdf;
    pdf.processMemoryFile("receipt", pdf_bytes.constData(), size_t(pdf_bytes.size()));
    QPDFWriter w(pdf);
    w.setOutputMemory();
    change(pdf, w);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QByteArray encrypted(const QByteArray& pdf, const char* user_password) {
    return rewritten(pdf, [&](QPDF&, QPDFWriter& w) {
        w.setR6EncryptionParameters(user_password, "eigentuemer", true, false, true, true, true, false,
                                    qpdf_r3p_full, true);
    });
}

QByteArray with_pages(const QByteArray& pdf, const std::function<void(QPDF&, QPDFObjectHandle page)>& change) {
    return rewritten(pdf, [&](QPDF& doc, QPDFWriter& w) {
        w.setStaticID(true);
        for (auto& page : QPDFPageDocumentHelper(doc).getAllPages()) change(doc, page.getObjectHandle());
    });
}

// The cross-reference offsets overwritten with junk of the same length.
QByteArray broken_xref(QByteArray pdf) {
    const qsizetype at = pdf.lastIndexOf("\nxref");
    for (qsizetype i = at + 12; i < pdf.size() - 30; ++i)
        if (pdf[i] >= '0' && pdf[i] <= '9') pdf[i] = char('0' + (i * 7) % 10);
    return pdf;
}

struct Outcome {
    QString message;   // the reason or message the user sees ("" when none)
    bool kept = true;  // what was there before is still there (settings, month, accounts)
};

using Reader = std::function<Outcome(const QTemporaryDir&, const QByteArray&)>;

// A receipt PDF read as the reading thread reads it.
Outcome read_pdf(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("beleg.pdf"));
    write_direct(path, bytes);
    const EntryPtr e = processor::process_pdf(path, {2026, 5});
    Outcome out;
    out.message = e->vendor + QStringLiteral(" | ") + e->review_reasons.join(QStringLiteral(" | "));
    out.kept = e->source_path == path;
    return out;
}

// config.json replaced by `bytes` beside a good backup of the last save.
Outcome read_settings(const QTemporaryDir&, const QByteArray& bytes) {
    Config before;
    before.ocr_dpi = 211;
    before.save();
    before.save();  // the backup now holds this state too
    write_direct(Config::config_path(), bytes);
    const Config after = Config::load();
    return {after.load_warning, after.ocr_dpi == 211};
}

// A month's state file replaced by `bytes` beside a good backup.
Outcome read_month(const QTemporaryDir& dir, const QByteArray& bytes) {
    auto client = std::make_shared<Client>();
    client->id = QStringLiteral("muster");
    client->folder = dir.filePath(QStringLiteral("kunden/muster"));
    ProjectPtr month = client->open_period(2026, 5);
    month->entries.push_back(std::make_shared<ReceiptEntry>(QStringLiteral("/belege/a.pdf")));
    month->save();
    month->save();
    write_direct(month->state_file(), bytes);
    const ProjectPtr again = client->open_period(2026, 5);
    const QString read = QStringLiteral("gelesen: %1 Beleg(e)").arg(again->entries.size());
    return {again->load_warning.isEmpty() ? read : again->load_warning, again->entries.size() == 1};
}

// A chart of accounts to import: the accounts found (a readable chart around
// the hostile part keeps its accounts).
Outcome read_chart(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("kontenplan.csv"));
    write_direct(path, "Konto;Bezeichnung\n1020;Bank\n" + bytes + "\n6640;Reisespesen\n");
    const auto accounts = workspace::parse_accounts_csv(workspace::read_text_file(path));
    QStringList numbers;
    for (const Account& a : accounts) numbers << a.number;
    return {numbers.join(QLatin1Char(',')), numbers.startsWith(QStringLiteral("1020"))};
}

// Receipt text through every recogniser.
Outcome read_text(const QTemporaryDir&, const QByteArray& bytes) {
    const auto r = extractor::build_receipt(QString::fromUtf8(bytes), {1}, extractor::TargetMonth{2026, 5});
    return {r.vendor + QStringLiteral(" | ") + QString::number(r.brutto), true};
}

QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// One row of the table: the input is made when the row runs (from the
// receipt PDF for the PDF rows), so each row is its own test.
struct Case {
    const char* name;  // the test's name
    Reader read;
    std::function<QByteArray(const QByteArray& receipt_pdf)> input;
    const char* message;  // must occur in the outcome's message
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"PdfEncryptedWithUserPassword", read_pdf, [](const QByteArray& pdf) { return encrypted(pdf, "geheim"); },
         "passwortgeschützt"},
        {"PdfEncryptedWithoutUserPassword", read_pdf, [](const QByteArray& pdf) { return encrypted(pdf, ""); },
         "Kiosk Bahnhof Bern"},
        {"PdfDeclaring100000Pages", read_pdf,
         [](const QByteArray& pdf) {
             return with_pages(pdf, [](QPDF& doc, QPDFObjectHandle) {
                 doc.getRoot().getKey("/Pages").replaceKey("/Count", QPDFObjectHandle::newInteger(100000));
             });
         },
         "nicht lesbar"},
        {"PageOf20000x20000Points", read_pdf,
         [](const QByteArray& pdf) {
             return with_pages(pdf, [](QPDF&, QPDFObjectHandle page) {
                 page.replaceKey("/MediaBox",
                                 QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 20000, 20000)));
             });
         },
         "Kiosk Bahnhof Bern"},
        {"TruncatedPdf", read_pdf, [](const QByteArray& pdf) { return pdf.left(pdf.size() / 2); }, "Fehler"},
        {"PdfWithBrokenCrossReferenceTable", read_pdf, broken_xref, "Kiosk Bahnhof Bern"},
        // 50 MB of settings cut off inside a text.
        {"Settings50MB", read_settings,
         [](const QByteArray&) {
             return "{\"ocr_dpi\": 211, \"window_geometry\": \"" + QByteArray(50'000'000, 'a');
         },
         "letzte Sicherung geladen"},
        // 50 MB of a sound month (one entry with a long receipt text): data, which must read.
        {"Month50MB", read_month,
         [](const QByteArray&) {
             return "{\"year\": 2026, \"month\": 5, \"output_dir\": \"\", \"entries\": "
                    "[{\"source_path\": \"/belege/a.pdf\", \"raw_text\": \"" +
                    QByteArray(50'000'000, 'x') + "\"}]}";
         },
         "gelesen: 1 Beleg(e)"},
        // Nested 100,000 levels deep: damaged, the backup is taken.
        {"SettingsNested100000", read_settings,
         [](const QByteArray&) { return "{\"vendor_rules\": [{\"x\": " + nested(100000) + "}]}"; },
         "letzte Sicherung geladen"},
        {"MonthNested100000", read_month,
         [](const QByteArray&) {
             return "{\"year\": 2026, \"month\": 5, \"output_dir\": \"\", \"x\": " + nested(100000) + "}";
         },
         "defekt"},
        {"ChartOfBinaryGarbage", read_chart,
         [](const QByteArray&) {
             return QByteArray(4096, '\0') + QByteArray("\xff\xfe\x81\x8d\x01\x02", 6).repeated(2000);
         },
         "1020,6640"},
        {"ChartWith10MBLine", read_chart, [](const QByteArray&) { return "6500;" + QByteArray(10'000'000, 'V'); },
         "1020,6500,6640"},
        {"ReceiptTextOf1MBWithoutLineBreak", read_text,
         [](const QByteArray&) {
             return "Kiosk Bahnhof Bern Total CHF 4.20 " +
                    QByteArray("12.05.2026 8.1% CHF 1'234.50 ").repeated(35'000);
         },
         "Kiosk Bahnhof Bern"},
    };
    return all;
}

class HostileInput : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ocr_ = extractor::tesseract_program();
        extractor::set_tesseract_program(QString());  // the text layer is what is checked
    }
    void TearDown() override {
        extractor::set_tesseract_program(ocr_);
        testing::restore_sandbox();
    }
    QString ocr_;
};

TEST_P(HostileInput, GivesAReasonLosesNothingAndEnds) {
    const Case& c = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QByteArray input = c.input(receipt_bytes(work));
    const Outcome out = c.read(work, input);
    EXPECT_TRUE(out.message.contains(QString::fromUtf8(c.message))) << out.message.left(300).toStdString();
    EXPECT_TRUE(out.kept);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace belvaro
