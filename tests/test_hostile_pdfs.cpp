// Files made to make reading cost without end or misbehave end within the
// bounds of reading, each with an entry that says why; text drawn so that
// nothing shows is never «OK». (How long each takes is measured by
// bench/bench_hostile_reading.cpp.)
#include "config.h"
#include "extractor/ocr.h"
#include "extractor/pdf_text.h"
#include "extractor_fixtures.h"
#include "hostile_pdfs.h"
#include "processor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace belvaro {
namespace {

using namespace extractor;

class HostilePdfs : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ocr_before;
    void SetUp() override {
        ocr_before = tesseract_program();
        set_tesseract_program(QString());
        publish_recognition_settings(Config());
    }
    void TearDown() override {
        set_page_render_time_limit_for_tests(PAGE_RENDER_TIME_LIMIT);
        use_tesseract(init_ocr());
    }
    QString put(const hostile::HostilePdf& pdf) {
        const QString path = dir.filePath(pdf.name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(pdf.bytes), pdf.bytes.size());
        return path;
    }
};

QString checked_in_part(int page) {
    return QStringLiteral("Seite %1 konnte nicht vollständig geprüft werden – bitte prüfen").arg(page);
}
const QString kInvisible = QStringLiteral("Text auf dem Beleg nicht sichtbar – bitte prüfen");
QString too_costly(int page) { return QStringLiteral("Seite %1 zu aufwendig zum Lesen – bitte prüfen").arg(page); }

// The most memory the process has held at once.
qint64 peak_memory() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

TEST_F(HostilePdfs, EachEndsWithinItsBoundsWithAReason) {
    // The reason each file must carry ("" : any reason or none, the point
    // being that it ends and stays sound).
    const std::map<QString, QString> expected{
        {"form-chain-12x3.pdf", checked_in_part(1)},
        {"form-chain-12x4.pdf", checked_in_part(1)},
        {"form-chain-8x8.pdf", checked_in_part(1)},
        {"inflates.pdf", checked_in_part(1)},
        {"saved-states.pdf", checked_in_part(1)},
        {"bad-operands.pdf", checked_in_part(1)},
        {"huge-numbers.pdf", ""},
        {"costly-drawing.pdf", ""},
        {"huge-picture.pdf", ""},
        {"blank-pages.pdf", ""},
        {"content-no-stream.pdf", "Fehler beim Lesen: Seite 1 nicht lesbar: ihr Inhalt ist kein Datenstrom"},
        {"looping-tree.pdf", ""},
        {"stamp-saved-states.pdf", too_costly(1)},
        {"state-saved-states.pdf", too_costly(1)},
        {"stamp-form-chain.pdf", checked_in_part(1)},
        {"inline-image-then-white.pdf", kInvisible},
        {"inline-image-then-saved-states.pdf", too_costly(1)},
        {"looping-branch.pdf", checked_in_part(1)},
        {"ccitt-huge.pdf", too_costly(1)},
        {"ccitt-huge-four-draws.pdf", too_costly(1)},
        {"jbig2-huge-globals.pdf", too_costly(1)},
        {"jpx-claims-huge.pdf", too_costly(1)},
        {"postscript-shading.pdf", too_costly(1)},
        {"tiny-tiling.pdf", too_costly(1)},
        {"far-object-number.pdf", too_costly(1)},
        {"many-objects.pdf", too_costly(1)},
        {"many-annotations.pdf", too_costly(1)},
        {"invisible-mode3.pdf", kInvisible},
        {"invisible-white.pdf", kInvisible},
        {"invisible-tiny.pdf", kInvisible},
    };
    // None may cost the reading a gigabyte.
    const qint64 memory_limit = peak_memory() + (qint64(1) << 30);
    for (const hostile::HostilePdf& pdf : hostile::hostile_pdfs()) {
        SCOPED_TRACE(pdf.name.toStdString());
        const auto want = expected.find(pdf.name);
        ASSERT_NE(want, expected.end()) << "a hostile file without expectation";
        const EntryPtr e = processor::process_pdf(put(pdf), {2026, 5});
        ASSERT_TRUE(e);
        EXPECT_NE(e->status, QString(Status::OK)) << e->review_reasons.join(" · ").toStdString();
        EXPECT_FALSE(e->review_reasons.isEmpty());
        if (!want->second.isEmpty()) {
            EXPECT_TRUE(e->review_reasons.contains(want->second)) << e->review_reasons.join(" · ").toStdString();
        }
        EXPECT_LT(peak_memory(), memory_limit);
    }
}

TEST_F(HostilePdfs, AReceiptLineDrawnInvisiblyOnABlankPageIsNotOk) {
    const QByteArray line = "Migros Bern 12.05.2026 Brot 3.40 Total CHF 12.50 MWST 2.6% 0.32 Karte";
    const QByteArray shown = hostile::invisible_line_pdf(line, "shown");
    struct Case {
        const char* how;
        bool invisible;
    };
    for (const Case c : {Case{"mode3", true}, Case{"white", true}, Case{"tiny", true}}) {
        SCOPED_TRACE(c.how);
        const QString path = put({QStringLiteral("%1.pdf").arg(QLatin1String(c.how)), hostile::invisible_line_pdf(line, c.how)});
        // Its layer is still the page's text, read as any text layer.
        const PageText page = extract_page_text(path, 0);
        EXPECT_TRUE(page.text.contains(QStringLiteral("Total CHF 12.50")));
        EXPECT_EQ(page.text_invisible, c.invisible);
        const EntryPtr e = processor::process_pdf(path, {2026, 5});
        EXPECT_DOUBLE_EQ(e->brutto, 12.5);
        EXPECT_EQ(e->status, QString(Status::NEEDS_REVIEW));
        EXPECT_TRUE(e->review_reasons.contains(kInvisible));
        // The reason stays when the receipt is decided again after an edit.
        e->user_edited = true;
        processor::reclassify(*e, {2026, 5}, {e});
        EXPECT_TRUE(e->review_reasons.contains(kInvisible));
        EXPECT_EQ(e->status, QString(Status::NEEDS_REVIEW));
    }
    // The same line drawn visibly: read as before, without that reason.
    const QString path = put({QStringLiteral("shown.pdf"), shown});
    EXPECT_FALSE(extract_page_text(path, 0).text_invisible);
    EXPECT_FALSE(processor::process_pdf(path, {2026, 5})->review_reasons.contains(kInvisible));
}

TEST_F(HostilePdfs, TheWalkOfAPageOfTooManySavedStatesStopsAtTheirBound) {
    // Millions of "q": the page is refused as soon as the open saves pass
    // their bound, without walking the rest of its drawing.
    for (const hostile::HostilePdf& pdf : hostile::hostile_pdfs()) {
        if (pdf.name != QLatin1String("saved-states.pdf")) continue;
        const TextLayerSight sight = PdfFile(put(pdf)).text_layer_sight(0);
        EXPECT_TRUE(sight.too_costly());
        EXPECT_FALSE(sight.complete);
        EXPECT_EQ(sight.cost.most_open_saves, MAX_OPEN_SAVES + 1);
        EXPECT_LT(sight.cost.tokens, 2 * MAX_OPEN_SAVES);
    }
}

TEST_F(HostilePdfs, SavedStatesInAStreamBrokenPartWayAreCountedUpToTheFault) {
    // The same millions of "q" with bytes in the middle of the compressed
    // stream spoilt: its decoding fails there, yet what came before it is
    // drawn by the PDF library and passes the bound of saved states.
    for (const hostile::HostilePdf& pdf : hostile::hostile_pdfs()) {
        if (pdf.name != QLatin1String("saved-states.pdf")) continue;
        QByteArray bytes = pdf.bytes;
        qsizetype start = -1, end = -1;
        for (qsizetype at = bytes.indexOf("stream\n"); at >= 0; at = bytes.indexOf("stream\n", at + 1)) {
            if (at > 0 && bytes[at - 1] == 'd') continue;  // "endstream"
            const qsizetype from = at + 7, to = bytes.indexOf("endstream", from);
            if (to - from > end - start) start = from, end = to;
        }
        ASSERT_GT(end - start, 1000);
        bytes.replace(start + (end - start) / 2, 8, QByteArray(8, '\xff'));
        const QString path = put({QStringLiteral("broken-saved-states.pdf"), bytes});
        EXPECT_TRUE(PdfFile(path).text_layer_sight(0).too_costly());
        const EntryPtr e = processor::process_pdf(path, {2026, 5});
        EXPECT_TRUE(e->review_reasons.contains(QStringLiteral("Seite 1 zu aufwendig zum Lesen – bitte prüfen")))
            << e->review_reasons.join(" · ").toStdString();
    }
}

TEST_F(HostilePdfs, ARenderThatRunsOutOfTimeLeavesTheLayerAndSaysSo) {
    // An OCR program is there, so the page's short layer sends it to be
    // rendered; the render gives up at its limit.
    const QString program = dir.filePath("fake-ocr");
    fixtures::write_script(program, QStringLiteral("cat >/dev/null\necho 'Total CHF 99.00' >\"$2.txt\"\n"));
    set_tesseract_program(program);
    set_page_render_time_limit_for_tests(std::chrono::milliseconds(300));
    for (const hostile::HostilePdf& pdf : hostile::hostile_pdfs()) {
        if (pdf.name != QLatin1String("costly-drawing.pdf")) continue;
        const QString path = put(pdf);
        const PageText page = extract_page_text(path, 0);
        EXPECT_TRUE(page.render_cut);
        EXPECT_FALSE(page.used_ocr);
        EXPECT_TRUE(page.text.trimmed().isEmpty());
        const EntryPtr e = processor::process_pdf(path, {2026, 5});
        EXPECT_TRUE(e->review_reasons.contains(QStringLiteral("Seite 1 zu aufwendig zum Lesen – bitte prüfen")))
            << e->review_reasons.join(" · ").toStdString();
        EXPECT_EQ(e->status, QString(Status::NEEDS_REVIEW));
    }
}

}  // namespace
}  // namespace belvaro
